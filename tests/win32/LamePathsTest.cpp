// GOGO.DLL's LAME paths, each forced through the settings (MC_USEMMX, MC_USE3DNOW,
// MC_USEKNI) and TOVANEK_GOGO_UNITS, which hides units of the processor: every path gives
// byte for byte the MP3 that the lame.exe of the same LAME build (scripts/win32-deps.sh)
// makes of the same WAV with the same settings. The paths themselves differ in their
// bytes, so an encode on the wrong build or with a routine switched off by mistake
// shows.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "libs/gogo/gogo.h"
#include "tests/support/TempFolder.h"

namespace {

// A Linux path of the build machine as Wine shows it: on drive Z.
std::string WinePath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return "Z:" + path;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder + "\\" + name;
}

// Six seconds of 16-bit stereo at 44.1 kHz: two tones in each channel over four levels of
// noise, 1.5 s each. On this input the builds' different rounding in the psychoacoustic
// model and the quantizer shows in the bytes.
void WriteWav(const std::string& path) {
    constexpr int kRate = 44100;
    constexpr int kSegment = kRate * 3 / 2;
    constexpr struct {
        double noise, tone;
    } kSegments[] = {{0.02, 0.3}, {0.01, 0.3}, {0.0, 0.3}, {0.3, 0.2}};
    std::vector<int16_t> pcm;
    uint32_t noise = 12345;
    for (const auto& segment : kSegments) {
        for (int i = 0; i < kSegment; ++i) {
            const double t = static_cast<double>(i) / kRate;
            for (int c = 0; c < 2; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double hiss =
                    (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * segment.noise;
                const double f = c == 0 ? 330.0 : 495.0;
                const double v =
                    segment.tone * (std::sin(2 * std::numbers::pi * f * t) +
                                    0.5 * std::sin(2 * std::numbers::pi * 1.25 * f * t)) +
                    hiss;
                pcm.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767)));
            }
        }
    }
    auto le = [](std::string& out, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::string h = "RIFF";
    le(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    le(h, 16, 4);
    le(h, 1, 2);
    le(h, 2, 2);
    le(h, kRate, 4);
    le(h, kRate * 4, 4);
    le(h, 4, 2);
    le(h, 16, 2);
    h += "data";
    le(h, dataBytes, 4);
    std::ofstream out(path, std::ios::binary);
    out.write(h.data(), static_cast<std::streamsize>(h.size()));
    out.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a command line and returns its exit code (-1 when it could not start).
int RunCommand(std::string commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
        return -1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// TOVANEK_GOGO_UNITS for one scope; unset again afterwards.
class UnitsHidden {
  public:
    explicit UnitsHidden(const char* mask) {
        if (mask != nullptr) SetEnvironmentVariableA("TOVANEK_GOGO_UNITS", mask);
    }
    ~UnitsHidden() { SetEnvironmentVariableA("TOVANEK_GOGO_UNITS", nullptr); }
    UnitsHidden(const UnitsHidden&) = delete;
    UnitsHidden& operator=(const UnitsHidden&) = delete;
};

struct Path {
    const char* name;
    const char* unitMask;     // TOVANEK_GOGO_UNITS, or null
    bool mmx, amd3dNow, sse;  // MC_USEMMX, MC_USE3DNOW, MC_USEKNI
    uint32_t needs;           // units the processor must have for this path to be reached
    const char* reference;    // the lame.exe: TOVANEK_LAME_X87_EXE or TOVANEK_LAME_SSE2_EXE
    const char* lameOptions;  // its switches for the same routines
};

// The SSE2 build needs SSE allowed and SSE2 present; the x87 build runs otherwise, with
// the nasm routines that the settings and the units leave.
const Path kPaths[] = {
    {"x87 build, no assembly", nullptr, false, false, false, 0, TOVANEK_LAME_X87_EXE,
     "--noasm mmx --noasm 3dnow --noasm sse"},
    {"x87 build, MMX (SSE switched off)", nullptr, true, true, false, GOGO_UNIT_MMX,
     TOVANEK_LAME_X87_EXE, "--noasm sse"},
    {"x87 build, 3DNow! (a processor without SSE)", "0x27", true, true, true, GOGO_UNIT_3DNOW,
     TOVANEK_LAME_X87_EXE, "--noasm sse"},
    {"x87 build, nasm SSE (a processor without SSE2)", "0x2f", true, true, true, GOGO_UNIT_SSE,
     TOVANEK_LAME_X87_EXE, ""},
    {"SSE2 build", nullptr, true, true, true, GOGO_UNIT_SSE | GOGO_UNIT_SSE2, TOVANEK_LAME_SSE2_EXE,
     ""},
    {"SSE2 build, MMX switched off", nullptr, false, true, true, GOGO_UNIT_SSE | GOGO_UNIT_SSE2,
     TOVANEK_LAME_SSE2_EXE, "--noasm mmx"},
};

MPGE_STATUS EncodeWithGogo(const Path& path, const std::string& wav, const std::string& mp3) {
    UnitsHidden hidden(path.unitMask);
    MPGE_STATUS s = MPGE_initializeWork();
    if (s != GOGO_OK) return s;
    const int32_t codes[] = {MC_USEMMX, MC_USE3DNOW, MC_USEKNI};
    const bool on[] = {path.mmx, path.amd3dNow, path.sse};
    for (int i = 0; i < 3 && s == GOGO_OK; ++i) s = MPGE_setConfigure(codes[i], on[i] ? 1 : 0, 0);
    if (s == GOGO_OK) {
        s = MPGE_setConfigure(MC_INPUTFILE, MC_INPDEV_FILE,
                              reinterpret_cast<intptr_t>(wav.c_str()));
    }
    if (s == GOGO_OK) {
        s = MPGE_setConfigure(MC_OUTPUTFILE, MC_OUTPUT_REPLACE,
                              reinterpret_cast<intptr_t>(mp3.c_str()));
    }
    if (s == GOGO_OK) s = MPGE_setConfigure(MC_BITRATE, 128, 0);
    if (s == GOGO_OK) s = MPGE_detectConfigure();
    while (s == GOGO_OK) s = MPGE_processFrame();
    MPGE_closeCoder();
    MPGE_endCoder();
    return s == GOGO_END ? GOGO_OK : s;
}

TEST(LamePaths, EachPathGivesTheBytesOfItsOwnLameBuild) {
    uint32_t units = 0;
    ASSERT_EQ(MPGE_getUnitStates(&units), GOGO_OK);
    testing_support::TempFolder folder("lamepaths");
    ASSERT_FALSE(folder.Path().empty());
    const std::string wav = Join(folder.Path(), "in.wav");
    WriteWav(wav);

    std::map<std::vector<uint8_t>, std::string> seen;  // output -> the path that gave it
    int reached = 0;
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        if ((units & path.needs) != path.needs) {
            std::printf("not reached on this processor: %s\n", path.name);
            continue;
        }
        ++reached;
        const std::string mp3 = Join(folder.Path(), "gogo.mp3");
        const std::string ref = Join(folder.Path(), "lame.mp3");
        ASSERT_EQ(EncodeWithGogo(path, wav, mp3), GOGO_OK);
        const std::string command = "\"" + WinePath(path.reference) +
                                    "\" --quiet -b 128 --noreplaygain " + path.lameOptions + " \"" +
                                    wav + "\" \"" + ref + "\"";
        ASSERT_EQ(RunCommand(command), 0) << command;
        const std::vector<uint8_t> ours = ReadAll(mp3);
        const std::vector<uint8_t> theirs = ReadAll(ref);
        ASSERT_GT(ours.size(), 10000u);
        EXPECT_TRUE(ours == theirs)
            << "GOGO.DLL " << ours.size() << " bytes, lame.exe " << theirs.size() << " bytes";
        seen.emplace(ours, path.name);
        DeleteFileA(mp3.c_str());
        DeleteFileA(ref.c_str());
    }
    // The x87 build without assembly, the nasm SSE routines and the SSE2 build round
    // differently: were two of them alike on this input, a wrong choice could pass.
    if ((units & (GOGO_UNIT_SSE | GOGO_UNIT_SSE2)) == (GOGO_UNIT_SSE | GOGO_UNIT_SSE2)) {
        std::vector<std::string> distinct;
        for (const auto& [bytes, name] : seen) distinct.push_back(name);
        EXPECT_GE(distinct.size(), 3u);
    }
    EXPECT_GE(reached, 1);
}

TEST(LamePaths, UnitStatesShowOnlyTheUnitsLeftByTheMask) {
    uint32_t all = 0;
    ASSERT_EQ(MPGE_getUnitStates(&all), GOGO_OK);
    const struct {
        const char* mask;
        uint32_t expected;
    } cases[] = {
        {"0x1", all & 0x1u}, {"9", all & 9u}, {"0", 0u},           {"", all},
        {"-1", all},         {"0x1z", all},   {"4294967296", all}, {"0xffffffff", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        UnitsHidden hidden(c.mask);
        uint32_t units = 0;
        ASSERT_EQ(MPGE_getUnitStates(&units), GOGO_OK);
        EXPECT_EQ(units, c.expected);
    }
}

}  // namespace
