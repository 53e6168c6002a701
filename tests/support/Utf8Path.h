#pragma once
// The program's paths are UTF-8 on both systems. The standard library takes a narrow path
// in the ANSI code page on Windows, so tests open and list files through these (a path
// made from char8_t text is UTF-8 everywhere).

#include <filesystem>
#include <string>

namespace testing_support {

inline std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace testing_support
