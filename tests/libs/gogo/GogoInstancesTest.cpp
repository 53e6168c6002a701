// libgogo's encoder instances: encodes on several threads at once give the bytes they give
// one at a time, each instance keeps its own settings, and handles are checked. Run under
// ThreadSanitizer as well (label "threads").
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "GogoTestSupport.h"
#include "WavBuilder.h"
#include "libs/gogo/gogo.h"

namespace gogotest {
namespace {

// One encoder's calls: the classic entry points (null instance) or an instance's.
struct Api {
    // Null selects the classic entry points, which act on the default instance.
    MPGE_INSTANCE instance = nullptr;

    // Each wrapper calls the Ex form with the handle when one is set, so one Encode body drives
    // both kinds of encoder.
    MPGE_STATUS Init() const {
        return instance ? MPGE_initializeWorkEx(instance) : MPGE_initializeWork();
    }
    MPGE_STATUS Set(int32_t code, intptr_t v1, intptr_t v2 = 0) const {
        return instance ? MPGE_setConfigureEx(instance, code, v1, v2)
                        : MPGE_setConfigure(code, v1, v2);
    }
    MPGE_STATUS Get(int32_t code, void* out) const {
        return instance ? MPGE_getConfigureEx(instance, code, out) : MPGE_getConfigure(code, out);
    }
    MPGE_STATUS Detect() const {
        return instance ? MPGE_detectConfigureEx(instance) : MPGE_detectConfigure();
    }
    MPGE_STATUS Frame() const {
        return instance ? MPGE_processFrameEx(instance) : MPGE_processFrame();
    }
    MPGE_STATUS Close() const { return instance ? MPGE_closeCoderEx(instance) : MPGE_closeCoder(); }
    MPGE_STATUS End() const { return instance ? MPGE_endCoderEx(instance) : MPGE_endCoder(); }
};

// Memory input of the calling thread: each encoding thread serves its own PCM.
thread_local const std::vector<uint8_t>* t_pcm = nullptr;
// Read offset into t_pcm; Encode resets it before each memory encode.
thread_local size_t t_pcmAt = 0;

// Copies up to size bytes from the thread's PCM and zero-fills the rest of the buffer; returns 0
// while any bytes were served and 1 once none are left, e.g. 1000 left with size 4096 gives 1000
// bytes, 3096 zeros and 0, then 1 on the next call. Needs t_pcm set on the calling thread.
int32_t ServeThreadPcm(void* buffer, int32_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    // n never exceeds the bytes left, so t_pcmAt never passes the size and the subtraction cannot
    // wrap.
    const size_t n = std::min(static_cast<size_t>(size), t_pcm->size() - t_pcmAt);
    std::memcpy(out, t_pcm->data() + t_pcmAt, n);
    std::memset(out + n, 0, static_cast<size_t>(size) - n);
    t_pcmAt += n;
    return n > 0 ? 0 : 1;
}

// One MC_ code with its two values, passed unchanged to Api::Set.
struct Setting {
    int32_t code;
    intptr_t value1;
    intptr_t value2;
};

// A ten-byte block starting with "ID3", handed over with MC_ADDTAG.
const uint8_t kId3[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
// A LIST chunk holding only "INFO", handed over with MC_RIFFTAG together with its size.
const std::vector<uint8_t> kInfoChunk = Chunk("LIST", {'I', 'N', 'F', 'O'});

struct Job {
    const char* name;
    WavSpec format;
    double seconds;
    bool memory;  // the samples through the input function instead of a file
    std::vector<Setting> settings;
};

// Unlike settings, inputs and outputs, so that an encode that used another's state shows.
std::vector<Job> Jobs() {
    // Fields left unset keep their WavSpec defaults; the jobs differ in channels, bits, rate and
    // sample format.
    WavSpec mono22;
    mono22.channels = 1;
    mono22.sampleRate = 22050;
    WavSpec pcm24;
    pcm24.bits = 24;
    pcm24.sampleRate = 48000;
    WavSpec float96;
    // Format tag 3 is the WAVE IEEE float format, here with 32-bit samples.
    float96.formatTag = 3;
    float96.bits = 32;
    float96.sampleRate = 96000;
    WavSpec mono8;
    mono8.channels = 1;
    mono8.bits = 8;
    mono8.sampleRate = 8000;
    return {
        {"stereo 16-bit CBR 128", {}, 3.0, false, {{MC_BITRATE, 128, 0}}},
        {"mono 22.05 kHz VBR 4", mono22, 2.5, false, {{MC_VBR, 4, 0}}},
        {"24-bit 48 kHz thorough MS",
         pcm24,
         2.0,
         false,
         {{MC_USEPSY, 1, 0}, {MC_ENCODEMODE, 3, 0}, {MC_BITRATE, 192, 0}}},
        {"float 96 kHz resampled, filter band",
         float96,
         1.5,
         false,
         {{MC_ENHANCEDFILTER, 40, 60}, {MC_BITRATE, 256, 0}}},
        {"8-bit 8 kHz RIFF WAVE with a tag",
         mono8,
         3.0,
         false,
         {{MC_BITRATE, 32, 0},
          {MC_OUTSTREAM, 1, 0},
          {MC_RIFFTAG, static_cast<intptr_t>(kInfoChunk.size()),
           reinterpret_cast<intptr_t>(kInfoChunk.data())}}},
        {"memory input with an ID3 block",
         {},
         2.5,
         true,
         {{MC_ADDTAG, sizeof kId3, reinterpret_cast<intptr_t>(kId3)}, {MC_BITRATE, 96, 0}}},
    };
}

struct Result {
    // -1 marks a step that gave no result: last stays -1 when detect fails or the step guard runs
    // out.
    MPGE_STATUS detect = -1;
    MPGE_STATUS last = -1;
    std::vector<uint8_t> output;
};

// One whole encode of `job` through `api`, in the component's order.
Result Encode(const Api& api, const Job& job, const std::string& input,
              const std::vector<uint8_t>& wav, const std::string& output) {
    Result r;
    std::vector<uint8_t> pcm;
    MPGE_MEMORY_INPUT record{};
    EXPECT_EQ(api.Init(), GOGO_OK);
    if (job.memory) {
        // The first 44 bytes are taken as the WAV header, leaving only the samples for the input
        // function.
        pcm.assign(wav.begin() + 44, wav.end());
        // Points the thread-local feed at this call's vector; the library's calls to
        // ServeThreadPcm on this thread read it.
        t_pcm = &pcm;
        t_pcmAt = 0;
        record = {ServeThreadPcm, static_cast<int32_t>(pcm.size()), 16, 44100, 2};
        api.Set(MC_INPUTFILE, MC_INPDEV_MEMORY, reinterpret_cast<intptr_t>(&record));
    } else {
        api.Set(MC_INPUTFILE, MC_INPDEV_FILE, reinterpret_cast<intptr_t>(input.c_str()));
    }
    api.Set(MC_OUTPUTFILE, MC_OUTPUT_REPLACE, reinterpret_cast<intptr_t>(output.c_str()));
    // Job settings follow input and output, and each must be accepted.
    for (const Setting& s : job.settings) EXPECT_EQ(api.Set(s.code, s.value1, s.value2), GOGO_OK);
    r.detect = api.Detect();
    if (r.detect == GOGO_OK) {
        int32_t frames = 0;
        api.Get(MC_GETFRAMES, &frames);
        // A million steps caps a run that never returns nonzero; r.last then stays -1 and the
        // later comparison with GOGO_END fails.
        for (int guard = 0; guard < 1'000'000; ++guard) {
            const MPGE_STATUS s = api.Frame();
            if (s != 0) {
                r.last = s;
                break;
            }
        }
    }
    // Close and End run even after a failure, so the instance is ready for the next Init.
    api.Close();
    api.End();
    // Cleared because pcm dies on return and no later call on this thread may read it.
    t_pcm = nullptr;
    // Read after End, so the file under the destination name is what gets compared.
    r.output = ReadFile(output);
    return r;
}

// ScratchDir gives each test its own directory with Path, Entries and the file helpers.
class GogoInstances : public ScratchDir {};

// Every job one after the other through the classic entry points, then all at once on
// as many threads: the default instance on one, an instance of its own on each other.
TEST_F(GogoInstances, EncodesOnSeveralThreadsAtOnceGiveTheBytesOfOneAtATime) {
    const std::vector<Job> jobs = Jobs();
    std::vector<std::vector<uint8_t>> wavs;
    std::vector<std::vector<uint8_t>> reference;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        // E.g. 2.5 s at 22050 Hz gives 55125 frames.
        const uint32_t frames = static_cast<uint32_t>(job.seconds * job.format.sampleRate);
        wavs.push_back(BuildWav(job.format, Sine(frames, job.format.channels, job.format.sampleRate,
                                                 300.0 + 100.0 * static_cast<double>(i))));
        WriteFile(Path("in" + std::to_string(i) + ".wav"), wavs.back());
        SCOPED_TRACE(job.name);
        const Result r = Encode(Api{}, job, Path("in" + std::to_string(i) + ".wav"), wavs.back(),
                                Path("one" + std::to_string(i) + ".mp3"));
        ASSERT_EQ(r.detect, GOGO_OK);
        ASSERT_EQ(r.last, GOGO_END);
        ASSERT_GT(r.output.size(), 1000u);
        // The one-at-a-time bytes are the reference for both threaded rounds.
        reference.push_back(r.output);
    }

    // A second round repeats the whole thing with instances created after the first round's were
    // destroyed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Result> results(jobs.size());
        // Each thread creates its instance, then waits here, so all encodes start together.
        std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
        std::vector<std::thread> threads;
        for (size_t i = 0; i < jobs.size(); ++i) {
            threads.emplace_back([&, i] {
                Api api;
                // Thread 0 keeps the null handle and uses the classic entry points alongside the
                // others.
                if (i > 0) {
                    EXPECT_EQ(MPGE_createInstance(&api.instance), GOGO_OK);
                }
                start.arrive_and_wait();
                const std::string n = std::to_string(i);
                results[i] = Encode(api, jobs[i], Path("in" + n + ".wav"), wavs[i],
                                    Path("many" + n + "." + std::to_string(round) + ".mp3"));
                if (api.instance) {
                    EXPECT_EQ(MPGE_destroyInstance(api.instance), GOGO_OK);
                }
            });
        }
        for (auto& t : threads) t.join();
        for (size_t i = 0; i < jobs.size(); ++i) {
            SCOPED_TRACE(jobs[i].name);
            EXPECT_EQ(results[i].last, GOGO_END);
            // Compared as one bool so a mismatch does not print whole buffers.
            EXPECT_TRUE(results[i].output == reference[i]) << "the bytes differ";
        }
    }
}

// Each instance puts its output in place as its own MC_OUTPUTFILE said, whatever another
// instance was told in between.
TEST_F(GogoInstances, OutputPlacementBelongsToItsInstance) {
    WriteFile(Path("in.wav"), BuildWav({}, Sine(44100, 2, 44100)));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFile(Path("kept.mp3"), old);
    WriteFile(Path("replaced.mp3"), old);
    // Two instances stepped in turn on one thread.
    Api keeps, replaces;
    ASSERT_EQ(MPGE_createInstance(&keeps.instance), GOGO_OK);
    ASSERT_EQ(MPGE_createInstance(&replaces.instance), GOGO_OK);
    const std::string in = Path("in.wav"), kept = Path("kept.mp3"), replaced = Path("replaced.mp3");
    for (const Api* api : {&keeps, &replaces})
        api->Set(MC_INPUTFILE, MC_INPDEV_FILE, reinterpret_cast<intptr_t>(in.c_str()));
    // NOREPLACE on kept.mp3, which already exists, so this instance's commit must fail.
    keeps.Set(MC_OUTPUTFILE, MC_OUTPUT_NOREPLACE, reinterpret_cast<intptr_t>(kept.c_str()));
    replaces.Set(MC_OUTPUTFILE, MC_OUTPUT_REPLACE, reinterpret_cast<intptr_t>(replaced.c_str()));
    ASSERT_EQ(keeps.Detect(), GOGO_OK);
    ASSERT_EQ(replaces.Detect(), GOGO_OK);
    MPGE_STATUS keepsLast = 0, replacesLast = 0;
    // One step each in turn until both have a nonzero status, so every call on one instance falls
    // between calls on the other.
    while (keepsLast == 0 || replacesLast == 0) {
        if (keepsLast == 0) keepsLast = keeps.Frame();
        if (replacesLast == 0) replacesLast = replaces.Frame();
    }
    EXPECT_EQ(keepsLast, GOGO_ERR_COMMIT);
    EXPECT_EQ(replacesLast, GOGO_END);
    EXPECT_EQ(ReadFile(kept), old);
    EXPECT_GT(ReadFile(replaced).size(), 1000u);
    EXPECT_EQ(MPGE_destroyInstance(keeps.instance), GOGO_OK);
    EXPECT_EQ(MPGE_destroyInstance(replaces.instance), GOGO_OK);
    // Only in.wav, kept.mp3 and replaced.mp3 remain.
    EXPECT_EQ(Entries().size(), 3u);  // no temporary left
}

// A destroyed handle, and one the library never gave, reach nothing; handles are not
// reused.
TEST_F(GogoInstances, HandlesAreCheckedAndNeverReused) {
    // A null place for the handle is refused.
    EXPECT_EQ(MPGE_createInstance(nullptr), GOGO_ERR_BAD_VALUE);
    MPGE_INSTANCE first = nullptr, second = nullptr;
    ASSERT_EQ(MPGE_createInstance(&first), GOGO_OK);
    ASSERT_EQ(MPGE_destroyInstance(first), GOGO_OK);
    ASSERT_EQ(MPGE_createInstance(&second), GOGO_OK);
    // The new handle differs from the destroyed one, so a stale copy cannot reach the new
    // instance.
    EXPECT_NE(first, second);
    // A fresh instance takes its settings at once.
    EXPECT_EQ(MPGE_setConfigureEx(second, MC_BITRATE, 128, 0), GOGO_OK);
    int32_t frames = 0;
    // Every entry point rejects both handles with GOGO_ERR_INSTANCE.
    for (MPGE_INSTANCE dead : {first, reinterpret_cast<MPGE_INSTANCE>(uintptr_t{0x7777777})}) {
        EXPECT_EQ(MPGE_initializeWorkEx(dead), GOGO_ERR_INSTANCE);
        EXPECT_EQ(MPGE_setConfigureEx(dead, MC_BITRATE, 128, 0), GOGO_ERR_INSTANCE);
        EXPECT_EQ(MPGE_getConfigureEx(dead, MC_GETFRAMES, &frames), GOGO_ERR_INSTANCE);
        EXPECT_EQ(MPGE_detectConfigureEx(dead), GOGO_ERR_INSTANCE);
        EXPECT_EQ(MPGE_processFrameEx(dead), GOGO_ERR_INSTANCE);
        EXPECT_EQ(MPGE_closeCoderEx(dead), GOGO_ERR_INSTANCE);
        EXPECT_EQ(MPGE_endCoderEx(dead), GOGO_ERR_INSTANCE);
        EXPECT_EQ(MPGE_destroyInstance(dead), GOGO_ERR_INSTANCE);
    }
    // Destroy also rejects a null handle.
    EXPECT_EQ(MPGE_destroyInstance(nullptr), GOGO_ERR_INSTANCE);
    // After the end of its settings an instance needs a new set-up, as the classic one.
    EXPECT_EQ(MPGE_endCoderEx(second), GOGO_OK);
    // After endCoderEx the instance refuses settings until initializeWorkEx sets it up again.
    EXPECT_EQ(MPGE_setConfigureEx(second, MC_BITRATE, 128, 0), GOGO_ERR_NOT_READY);
    EXPECT_EQ(MPGE_initializeWorkEx(second), GOGO_OK);
    EXPECT_EQ(MPGE_setConfigureEx(second, MC_BITRATE, 128, 0), GOGO_OK);
    EXPECT_EQ(MPGE_destroyInstance(second), GOGO_OK);
}

// Destroying an instance waits for a frame step running on it on another thread, then
// removes its unfinished output; the handle is dead for that thread's next call. The
// input function, called inside the library, cannot reach the library.
std::atomic<int> g_servedBlocks{0};
// Set by the test to let the blocked input call return.
std::atomic<bool> g_release{false};
// What createInstance returned when called from inside the input function; -1 until then.
std::atomic<MPGE_STATUS> g_inner{-1};
// Fills each block with silence; on the third call (fetch_add returns 2) it tries to create an
// instance from inside the library, then holds the frame step until g_release is set.
int32_t ServeSlowly(void* buffer, int32_t size) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    if (g_servedBlocks.fetch_add(1) == 2) {
        MPGE_INSTANCE other = nullptr;
        g_inner = MPGE_createInstance(&other);
        while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

TEST_F(GogoInstances, DestroyWaitsForARunningFrameStepAndRemovesTheOutput) {
    MPGE_INSTANCE instance = nullptr;
    ASSERT_EQ(MPGE_createInstance(&instance), GOGO_OK);
    MPGE_MEMORY_INPUT record{ServeSlowly, -1, 16, 44100, 2};
    const std::string out = Path("out.mp3");
    MPGE_setConfigureEx(instance, MC_INPUTFILE, MC_INPDEV_MEMORY,
                        reinterpret_cast<intptr_t>(&record));
    MPGE_setConfigureEx(instance, MC_OUTPUTFILE, MC_OUTPUT_REPLACE,
                        reinterpret_cast<intptr_t>(out.c_str()));
    ASSERT_EQ(MPGE_detectConfigureEx(instance), GOGO_OK);
    // Only the temporary exists, since the input comes from memory.
    ASSERT_EQ(Entries().size(), 1u);  // the temporary output

    MPGE_STATUS last = 0;
    std::thread encoder([&] {
        // Steps until a nonzero status; after the destroy that is the dead-handle error.
        while ((last = MPGE_processFrameEx(instance)) == 0) {
        }
    });
    while (g_servedBlocks.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        EXPECT_EQ(MPGE_destroyInstance(instance), GOGO_OK);
        destroyed = true;
    });
    // 100 ms in which destroy would finish if it did not wait for the step.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(destroyed.load()) << "destroyed under a running frame step";
    // Letting the input call return ends the frame step, after which destroy can go ahead.
    g_release = true;
    destroyer.join();
    encoder.join();
    // The encoder's next call after the destroy found a dead handle.
    EXPECT_EQ(last, GOGO_ERR_INSTANCE);
    // The call made from inside the input function was refused as busy.
    EXPECT_EQ(g_inner.load(), GOGO_ERR_BUSY);
    // Neither the temporary nor out.mp3 remains.
    EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace gogotest
