// Win32 registry: HKEY_CURRENT_USER through RegOpenKeyExW and RegEnumValueW; names and
// texts in UTF-8 to and from the program.
#include "platform/Registry.h"

#include <cstring>
#include <vector>

#include "platform/win32/WideText.h"
// (after our headers)
#include "platform/win32/SystemHeaders.h"

namespace platform {
namespace {

// Reads every value of an open key (names and data as the system stores them).
std::vector<std::pair<std::string, RegValue>> ReadValues(HKEY key) {
    std::vector<std::pair<std::string, RegValue>> values;
    // The key's value count, longest name in characters and largest data in bytes come from one
    // query and size both buffers for the whole walk.
    DWORD count = 0, maxName = 0, maxData = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                           &maxName, &maxData, nullptr, nullptr) != ERROR_SUCCESS)
        return values;
    // Two extra characters leave room for the name's terminator beyond the longest name.
    std::vector<wchar_t> name(maxName + 2);
    std::vector<BYTE> data(maxData + 4);
    for (DWORD i = 0; i < count; ++i) {
        // Both lengths are reset on each pass because RegEnumValueW overwrites them with what it
        // stored.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        // A value that cannot be read is skipped; the index still moves on.
        if (::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(),
                            &dataLength) != ERROR_SUCCESS)
            continue;
        RegValue value;
        switch (type) {
            case REG_SZ:
            case REG_EXPAND_SZ: {
                value.type = type == REG_SZ ? RegValueType::String : RegValueType::ExpandString;
                // The byte count becomes whole UTF-16 characters; an odd trailing byte is dropped.
                std::wstring text(dataLength / sizeof(wchar_t), L'\0');
                if (!text.empty())
                    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
                // The stored terminator (or terminators) are not part of the text.
                const std::size_t nul = text.find(L'\0');
                if (nul != std::wstring::npos) text.resize(nul);
                value.text = Utf8(text);
                break;
            }
            case REG_DWORD:
                value.type = RegValueType::DWord;
                // The four bytes are joined little-endian: 0x01 0x02 0x00 0x00 gives 0x0201, that
                // is 513. Shorter data leaves dword at RegValue's default.
                if (dataLength >= 4)
                    value.dword = static_cast<std::uint32_t>(data[0]) | (data[1] << 8) |
                                  (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
                break;
            default:
                value.type = RegValueType::Other;
                break;
        }
        // On return nameLength counts characters without the terminator.
        values.emplace_back(Utf8(std::wstring_view(name.data(), nameLength)), std::move(value));
    }
    return values;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    // The comparison ignores case, so "Path" finds a value stored as "PATH".
    return ::lstrcmpiW(Utf16(a).c_str(), Utf16(b).c_str()) == 0;
}

}  // namespace

std::optional<RegistryKey> RegistryKey::OpenCurrentUser(const std::string& path) {
    HKEY key = nullptr;
    // Opened with all access, as the program has always asked for it.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, Utf16(path).c_str(), 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS)
        return std::nullopt;
    RegistryKey result;
    result.path_ = path;
    // The values are read once and the key closed, so later reads see this snapshot, not the live
    // registry.
    result.values_ = ReadValues(key);
    ::RegCloseKey(key);
    return result;
}

std::optional<RegValue> RegistryKey::Value(const std::string& name) const {
    // Lookup is linear and returns the first case-insensitive match.
    for (const auto& [stored, value] : values_)
        if (EqualsNoCase(stored, name)) return value;
    return std::nullopt;
}

std::string RegistryKey::ReadString(const std::string& name) const {
    auto value = Value(name);
    // A missing value gives an empty string, while a value of another type throws.
    if (!value) return {};
    if (value->type != RegValueType::String && value->type != RegValueType::ExpandString)
        throw RegistryError("Invalid data type for '" + name + "'");
    return value->text;
}

std::string UserRegistryFile() {
    // The root's name stands where other platforms give a file path.
    return "HKEY_CURRENT_USER";
}

}  // namespace platform
