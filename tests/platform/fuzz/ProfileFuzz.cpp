// libFuzzer target for the settings file parser: the bytes become main.ini, which is read
// key by key as the program reads it, then written once and read again. Checks that a
// write gives back its value and leaves every other key as it was.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    return fuzz_support::RunFolder("profile-fuzz");
}

const char* const kKeys[] = {"FORM_LEFT", "FORM_TOP", "SLEEP",      "WAIT",    "SHORTCUT",
                             "SAVEDIR",   "ONAJI",    "MOTODEL",    "BITRATE", "ENCODETYPE",
                             "TITLE",     "VERSION",  "MISSING KEY"};
const char* const kSections[] = {"MAIN", "main", "Other"};

std::vector<std::string> ReadAll(const std::string& path) {
    std::vector<std::string> values;
    for (const char* section : kSections) {
        for (const char* key : kKeys) {
            const std::string value = platform::GetPrivateProfileString(section, key,
                                                                        "\x01"
                                                                        "default",
                                                                        path);
            FUZZ_CHECK(value.size() < platform::kProfileBufferChars);
            platform::ParseProfileInteger(value, -7);
            values.push_back(value);
        }
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = (Folder() / "main.ini").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) return 0;
    }
    const std::vector<std::string> before = ReadAll(path);
    // The integer reader on the raw bytes too: any text must give a number.
    platform::ParseProfileInteger(std::string(reinterpret_cast<const char*>(data), size), 0);

    // The write that the settings window does most: one key of MAIN.
    const size_t written = size % (sizeof kKeys / sizeof kKeys[0] - 1);  // not the missing one
    if (!platform::WritePrivateProfileString("MAIN", kKeys[written], "12345", path)) return 0;
    const std::vector<std::string> after = ReadAll(path);
    size_t i = 0;
    for (const char* section : kSections) {
        for (const char* key : kKeys) {
            const bool same =
                std::string(section) != "Other" && std::string(key) == std::string(kKeys[written]);
            if (same) {
                FUZZ_CHECK(after[i] == "12345");
            } else {
                FUZZ_CHECK(after[i] == before[i]);
            }
            ++i;
        }
    }
    return 0;
}
