// Destination names near the file system's limit of 255 bytes, for the tests of both
// libraries' temporary outputs (Linux: names are bytes, UTF-8 by convention).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace longnames {

inline std::string Repeat(const std::string& piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// Names of 243, 250 and 255 bytes ending in `extension` (4 bytes), plain and with
// multi-byte characters where the temporary's stem has to be cut inside one.
inline std::vector<std::string> Names(const std::string& extension) {
    const std::string a = "\xE3\x81\x82";         // あ, 3 bytes
    const std::string note = "\xF0\x9F\x8E\xB5";  // 🎵, 4 bytes
    return {
        std::string(239, 'n') + extension, std::string(246, 'n') + extension,
        std::string(251, 'n') + extension, Repeat(a, 79) + "nn" + extension,
        Repeat(a, 82) + extension,         Repeat(note, 62) + "abc" + extension,
    };
}

// Whether `temporary` is ".<stem>.XXXXXX.part" for the destination `name`: the stem is
// the whole name, or, where that would pass 255 bytes, the longest beginning of whole
// UTF-8 characters that fits.
inline ::testing::AssertionResult IsTemporaryOf(const std::string& temporary,
                                                const std::string& name) {
    const std::string suffix = ".part";
    if (temporary.size() < 14 || temporary[0] != '.' ||
        temporary.compare(temporary.size() - suffix.size(), suffix.size(), suffix) != 0)
        return ::testing::AssertionFailure() << temporary << " is not a temporary's name";
    const std::string stem = temporary.substr(1, temporary.size() - 13);
    if (temporary.size() > 255) return ::testing::AssertionFailure() << "longer than 255 bytes";
    if (name.compare(0, stem.size(), stem) != 0 || temporary[stem.size() + 1] != '.')
        return ::testing::AssertionFailure() << temporary << " does not begin with " << name;
    if (stem.size() < name.size() && (static_cast<unsigned char>(name[stem.size()]) & 0xC0) == 0x80)
        return ::testing::AssertionFailure() << "the stem ends inside a character: " << temporary;
    if (stem.size() + 3 < std::min<std::size_t>(name.size(), 242))
        return ::testing::AssertionFailure()
               << "the stem is cut shorter than needed: " << stem.size() << " bytes of "
               << name.size();
    return ::testing::AssertionSuccess();
}

}  // namespace longnames
