/*
 * Builds and recognizes the temporary names ".<stem>.XXXXXX.part": RandomPartName draws the six
 * characters from a generator kept per thread, and IsPartName checks a folder entry against
 * exactly that layout.
 */
#include "libs/partfiles/PartFiles.h"

#include <random>
#include <string>

namespace partfiles {

namespace {

constexpr const char* kSuffix = ".part";
constexpr std::size_t kRandomChars = 6;
constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

static_assert(kAddedLength == 1 + 1 + kRandomChars + 5);

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string RandomPartName(const std::string& stem) {
    thread_local std::mt19937 random{std::random_device{}()};
    // kChars holds 62 characters and a terminating zero, so sizeof kChars - 2 = 61 is the last
    // usable index.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string name = "." + stem + ".";
    for (std::size_t i = 0; i < kRandomChars; ++i) name += kChars[pick(random)];
    return name + kSuffix;
}

bool IsPartName(const std::string& entry, const std::string& stem) {
    const std::size_t suffix = std::char_traits<char>::length(kSuffix);
    // With the stem "a.txt", only an 18-byte entry such as ".a.txt.Ab12cD.part" passes; an empty
    // stem matches nothing.
    if (stem.empty() || entry.size() != stem.size() + kAddedLength) return false;
    if (entry[0] != '.' || entry.compare(1, stem.size(), stem) != 0) return false;
    std::size_t at = 1 + stem.size();
    if (entry[at] != '.') return false;
    for (std::size_t i = 1; i <= kRandomChars; ++i) {
        if (!IsAlnum(entry[at + i])) return false;
    }
    return entry.compare(at + 1 + kRandomChars, suffix, kSuffix) == 0;
}

}  // namespace partfiles
