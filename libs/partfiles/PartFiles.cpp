#include "libs/partfiles/PartFiles.h"

#include <string>

namespace partfiles {

namespace {

constexpr const char* kSuffix = ".part";
constexpr std::size_t kRandomChars = 6;

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool IsPartName(const std::string& entry, const std::string& stem) {
    const std::size_t suffix = std::char_traits<char>::length(kSuffix);
    if (stem.empty() || entry.size() != 1 + stem.size() + 1 + kRandomChars + suffix) return false;
    if (entry[0] != '.' || entry.compare(1, stem.size(), stem) != 0) return false;
    std::size_t at = 1 + stem.size();
    if (entry[at] != '.') return false;
    for (std::size_t i = 1; i <= kRandomChars; ++i) {
        if (!IsAlnum(entry[at + i])) return false;
    }
    return entry.compare(at + 1 + kRandomChars, suffix, kSuffix) == 0;
}

}  // namespace partfiles
