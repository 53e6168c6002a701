// Failures during the frame steps and early ends: nothing half-written may ever appear
// under the destination's name, and no temporary may stay behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "GogoTestSupport.h"
#include "WavBuilder.h"
#include "libs/gogo/GogoTestHooks.h"
#include "tests/support/LongNames.h"

namespace gogotest {
namespace {

// Fixture over ScratchDir that drives one encode through the classic entry points: Start
// configures it, RunToEnd steps it, and in_, out_ and allFrames_ carry the set-up from one to the
// other.
class GogoFailure : public ScratchDir {
  protected:
    void TearDown() override {
        // Passing -1 switches the injected write failure off, so a test that armed it cannot make
        // later tests' writes fail; it runs before the base TearDown clears the directory.
        gogo_testFailWritesAfter(-1);
        ScratchDir::TearDown();
    }
    // Set up an encode of `seconds` of stereo sine from dir/in.wav to `out`.
    void Start(const std::string& out, int seconds = 5, int kbps = 128,
               intptr_t placement = MC_OUTPUT_REPLACE) {
        in_ = Path("in.wav");
        // The input is written only when absent, so a second Start in one test reuses the first
        // sine; a test that wants another length must unlink in.wav first, as the disk-full test
        // does.
        if (access(in_.c_str(), F_OK) != 0) {
            // Sample frames are 44100 per second times seconds, e.g. 5 s gives 220500 stereo
            // frames.
            WriteFile(in_, BuildWav({}, Sine(44100u * static_cast<uint32_t>(seconds), 2, 44100)));
        }
        // in_ and out_ outlive this call, so the c_str pointers handed to the library below stay
        // valid for the whole encode.
        out_ = out;
        ASSERT_EQ(MPGE_initializeWork(), GOGO_OK);
        MPGE_setConfigure(MC_INPUTFILE, 0, reinterpret_cast<intptr_t>(in_.c_str()));
        // The placement travels as the first value of MC_OUTPUTFILE; with NOREPLACE the final step
        // fails when the destination has appeared meanwhile, as the placement test shows.
        MPGE_setConfigure(MC_OUTPUTFILE, placement, reinterpret_cast<intptr_t>(out_.c_str()));
        MPGE_setConfigure(MC_BITRATE, kbps, 0);
        // ASSERT_EQ in a void helper only leaves Start; the calling test goes on, with the failure
        // recorded.
        ASSERT_EQ(MPGE_detectConfigure(), GOGO_OK);
        // allFrames_ lets a test tell a failure on the last frame step from one mid-stream.
        ASSERT_EQ(MPGE_getConfigure(MC_GETFRAMES, &allFrames_), GOGO_OK);
    }
    // Steps until MPGE_processFrame returns nonzero and returns that status; calls counts the
    // final step too, e.g. three zero results and then an error give 4.
    MPGE_STATUS RunToEnd(int* calls = nullptr) {
        MPGE_STATUS r;
        int n = 0;
        while ((r = MPGE_processFrame()) == 0) ++n;
        if (calls) *calls = n + 1;
        return r;
    }
    std::string in_, out_;
    int32_t allFrames_ = 0;
};

// Two budgets: 500000 bytes against a 30 s, 320 kbps encode (about 1.2 MB) fail mid-stream, while
// 79000 bytes against 5 s at 128 kbps (about 80000 bytes) fail only at the end.
TEST_F(GogoFailure, DiskFullIsReportedAndLeavesNoFile) {
    struct Case {
        int seconds, kbps;
        int64_t limit;
        bool atTheEnd;
    };
    // While the frames stream out (the output is larger than the write buffer), and at the
    // very end (the last flush and the info frame's write-back).
    for (Case c : {Case{30, 320, 500000, false}, Case{5, 128, 79000, true}}) {
        SCOPED_TRACE(c.limit);
        // Removed so Start writes a sine of this case's length instead of reusing the previous
        // case's.
        unlink(Path("in.wav").c_str());
        // Armed before Start, so the budget counts every write of this encode.
        gogo_testFailWritesAfter(c.limit);
        Start(Path("out.mp3"), c.seconds, c.kbps);
        int calls = 0;
        EXPECT_EQ(RunToEnd(&calls), GOGO_ERR_WRITE);
        // Equal to allFrames_ means the failing call was the last frame step, i.e. the final flush
        // and write-back; fewer means it failed while frames streamed out.
        EXPECT_EQ(calls == allFrames_, c.atTheEnd) << calls << " of " << allFrames_;
        EXPECT_EQ(MPGE_processFrame(), GOGO_ERR_WRITE);            // the failure stays
        // Checked before closeCoder: the temporary is already gone when the error is reported.
        EXPECT_EQ(Entries(), std::vector<std::string>{"in.wav"});  // removed at once
        MPGE_closeCoder();
        MPGE_endCoder();
        EXPECT_EQ(Entries(), std::vector<std::string>{"in.wav"});
    }
}

TEST_F(GogoFailure, RealFullFileSystem) {
    std::string mnt = Path("small");
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    // Mounting needs privileges; without them the test is skipped rather than failed.
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    // 10 s at 128 kbps is about 160000 bytes, over twice the 64 KB tmpfs, so the file system
    // itself runs out of space mid-stream.
    Start(mnt + "/out.mp3", 10);  // about 160 KB of MP3
    EXPECT_EQ(RunToEnd(), GOGO_ERR_WRITE);
    MPGE_closeCoder();
    MPGE_endCoder();
    struct stat st {};
    // stat failing shows no file exists under the destination name.
    EXPECT_NE(stat((mnt + "/out.mp3").c_str(), &st), 0);
    bool empty = true;
    // Any entry left in the mount, such as a temporary, is reported by its path.
    for (const auto& e : std::filesystem::directory_iterator(mnt)) {
        ADD_FAILURE() << "left behind: " << e.path();
        empty = false;
    }
    EXPECT_TRUE(empty);
    umount(mnt.c_str());
}

TEST_F(GogoFailure, CloseInTheMiddleRemovesEverything) {
    Start(Path("out.mp3"));
    // Fifty steps leave the encode unfinished with its temporary in place.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(MPGE_processFrame(), 0);
    // The temporary sits in the destination's directory, so the count is in.wav plus one.
    EXPECT_EQ(Entries().size(), 2u);  // in.wav and the hidden temporary
    EXPECT_EQ(MPGE_closeCoder(), GOGO_OK);
    EXPECT_EQ(MPGE_endCoder(), GOGO_OK);
    EXPECT_EQ(Entries(), std::vector<std::string>{"in.wav"});

    // Set up but never started, and a new set-up over an unfinished one.
    Start(Path("out.mp3"));
    // Closing after detect but before any frame step also removes the temporary.
    MPGE_closeCoder();
    EXPECT_EQ(Entries(), std::vector<std::string>{"in.wav"});
    Start(Path("out.mp3"));
    // A new initializeWork over the configured, unstarted encode discards its temporary.
    ASSERT_EQ(MPGE_initializeWork(), GOGO_OK);
    EXPECT_EQ(Entries(), std::vector<std::string>{"in.wav"});
    MPGE_endCoder();
}

TEST_F(GogoFailure, AnExistingDestinationSurvivesAFailedEncode) {
    WriteFile(Path("out.mp3"), {'o', 'l', 'd'});
    Start(Path("out.mp3"));
    // Ten steps, then close, without reaching GOGO_END.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(MPGE_processFrame(), 0);
    MPGE_closeCoder();
    MPGE_endCoder();
    // The abandoned encode leaves the existing file's bytes as they were.
    EXPECT_EQ(ReadFile(Path("out.mp3")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // A completed encode replaces it.
    Start(Path("out.mp3"));
    EXPECT_EQ(RunToEnd(), GOGO_END);
    MPGE_endCoder();
    EXPECT_GT(ReadFile(Path("out.mp3")).size(), 3u);
    // Only in.wav and out.mp3: the commit leaves no temporary.
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(GogoFailure, HowTheFinishedFileTakesItsPlace) {
    namespace fs = std::filesystem;
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    struct Case {
        const char* name;
        intptr_t placement;
        std::function<void()> during;  // done to the destination while the encode runs
        MPGE_STATUS last;
        bool replaced;
    };
    const std::string out = Path("out.mp3");
    const std::string target = Path("target.mp3");
    // Each case gives the placement, what happens to the destination mid-encode, the expected
    // final status and whether out.mp3 ends up holding new bytes.
    const Case cases[] = {
        {"free, stays free", MC_OUTPUT_NOREPLACE, [] {}, GOGO_END, true},
        {"free, then taken", MC_OUTPUT_NOREPLACE, [&] { WriteFile(out, old); }, GOGO_ERR_COMMIT,
         false},
        {"read-only file", MC_OUTPUT_REPLACE,
         [&] { WriteFile(out, old), chmod(out.c_str(), 0444); }, GOGO_END, true},
        {"symbolic link", MC_OUTPUT_REPLACE,
         [&] {
             WriteFile(target, old);
             chmod(target.c_str(), 0444);
             fs::create_symlink(target, out);
         },
         GOGO_END, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(out, 1, 128, c.placement);
        // One second of input and five steps leave the encode running when `during` acts.
        for (int i = 0; i < 5; ++i) ASSERT_EQ(MPGE_processFrame(), 0);
        // Runs after detect, so for NOREPLACE the destination is free at the start and, in the
        // second case, taken at the commit.
        c.during();
        EXPECT_EQ(RunToEnd(), c.last);
        MPGE_endCoder();
        // The commit puts a regular file under the name rather than writing through a link.
        EXPECT_FALSE(fs::is_symlink(out));
        EXPECT_EQ(ReadFile(out) != old, c.replaced);
        if (fs::exists(target)) {
            EXPECT_EQ(ReadFile(target), old) << "the link's target is never written";
            // The 0444 mode set in `during` is unchanged, so the commit did not touch the target's
            // permissions.
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        // Temporaries carry ".part" in their names, as the killed-run test's files show.
        for (const std::string& name : Entries())
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        // Both names are cleared so the next case starts with a free destination.
        fs::remove(out);
        fs::remove(target);
    }
}

TEST_F(GogoFailure, AnUnknownPlacementIsRefusedAndRemembered) {
    const std::string in = Path("in.wav");
    WriteFile(in, BuildWav({}, Sine(4410, 2, 44100)));
    const std::string out = Path("out.mp3");
    ASSERT_EQ(MPGE_initializeWork(), GOGO_OK);
    MPGE_setConfigure(MC_INPUTFILE, 0, reinterpret_cast<intptr_t>(in.c_str()));
    // A placement outside the known ones is refused at once.
    EXPECT_EQ(MPGE_setConfigure(MC_OUTPUTFILE, 7, reinterpret_cast<intptr_t>(out.c_str())),
              GOGO_ERR_BAD_VALUE);
    // Placement 0 is accepted on its own, as in the long-name test, yet the earlier refusal still
    // makes detect fail.
    EXPECT_EQ(MPGE_setConfigure(MC_OUTPUTFILE, 0, reinterpret_cast<intptr_t>(out.c_str())),
              GOGO_OK);
    EXPECT_EQ(MPGE_detectConfigure(), GOGO_ERR_BAD_VALUE);
    MPGE_endCoder();
}

// Destination names up to the file system's limit of 255 bytes, multi-byte ones too.
TEST_F(GogoFailure, EveryNameTheFileSystemTakesGetsItsOutput) {
    // 4410 frames is a tenth of a second at 44.1 kHz, short enough for one encode per name.
    WriteFile(Path("in.wav"), BuildWav({}, Sine(4410, 2, 44100)));
    for (const std::string& name : longnames::Names(".mp3")) {
        SCOPED_TRACE(name);
        const std::string out = Path(name);
        ASSERT_EQ(MPGE_initializeWork(), GOGO_OK);
        MPGE_setConfigure(MC_INPUTFILE, 0, reinterpret_cast<intptr_t>(Path("in.wav").c_str()));
        MPGE_setConfigure(MC_OUTPUTFILE, 0, reinterpret_cast<intptr_t>(out.c_str()));
        ASSERT_EQ(MPGE_detectConfigure(), GOGO_OK);
        // After detect and before any frame, the directory holds in.wav and the temporary.
        std::vector<std::string> entries = Entries();
        // Sorted byte-wise, a temporary whose name starts with a dot comes before in.wav.
        std::sort(entries.begin(), entries.end());
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_TRUE(longnames::IsTemporaryOf(entries[0], name));
        EXPECT_EQ(RunToEnd(), GOGO_END);
        MPGE_endCoder();
        entries = Entries();
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"in.wav", name}));
        // Removed so the next name starts from a directory holding in.wav alone.
        unlink(out.c_str());
    }
}

// What a killed run left goes at the next output for that destination, however soon; the
// file of a live writer (here: a file under the writer's lock) stays.
TEST_F(GogoFailure, TheNextOutputRemovesAKilledRunsTemporaryAtOnce) {
    WriteFile(Path("in.wav"), BuildWav({}, Sine(4410, 2, 44100)));
    // Named like a temporary for out.mp3 with no lock held on it: a killed run's leftover.
    WriteFile(Path(".out.mp3.AbCd12.part"), {1, 2, 3});
    WriteFile(Path(".out.mp3.Live12.part"), {1, 2, 3});
    const int live = open(Path(".out.mp3.Live12.part").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    // LOCK_NB makes the call fail at once instead of waiting; the exclusive lock marks this file
    // as a live writer's.
    ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(RunEncode(Path("in.wav"), Path("out.mp3")).last, GOGO_END);
    // Closed only after the encode, so the lock is held throughout it.
    close(live);
    std::vector<std::string> entries = Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{".out.mp3.Live12.part", "in.wav", "out.mp3"}));
}

TEST_F(GogoFailure, InputThatShrinksIsAReadError) {
    Start(Path("out.mp3"));
    ASSERT_EQ(MPGE_processFrame(), 0);
    // 100000 bytes is well under the 5 s input's 882000 bytes of samples (220500 frames of 4
    // bytes), so later reads come up short.
    ASSERT_EQ(truncate(in_.c_str(), 100000), 0);
    EXPECT_EQ(RunToEnd(), GOGO_ERR_READ);
    MPGE_endCoder();
    // The read error removes the temporary too.
    EXPECT_EQ(Entries(), std::vector<std::string>{"in.wav"});
}

}  // namespace
}  // namespace gogotest
