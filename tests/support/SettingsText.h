#pragma once
// The text of a settings file as this system writes it.

#include <string>

namespace testing_support {

// The program's UTF-8 `text` as the settings file's bytes: on Windows the system keeps
// the file in the ANSI code page.
std::string StoredBytes(const std::string& text);

// `text`, written with "\n" line breaks, as the settings file holds it on this system:
// the system's INI functions end lines with CR LF on Windows.
inline std::string Lines(const std::string& text) {
#if defined(_WIN32)
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

}  // namespace testing_support
