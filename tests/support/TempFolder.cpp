/*
 * Makes and removes the folders behind TempFolder and gives the bytes that StoredBytes promises,
 * with one set of definitions per system. On Windows the UTF-8 paths go through Wide to the wide
 * API, and Utf8 converts back. Folder names there come from the process id and a counter, and the
 * destructor empties and removes the tree. Elsewhere mkdtemp makes the folder, remove_all clears
 * it, and StoredBytes returns the text as it is.
 */
#include "tests/support/TempFolder.h"

#include "tests/support/SettingsText.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>

#include <filesystem>
#include <system_error>
#endif

namespace testing_support {

#if defined(_WIN32)

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures the length in UTF-16 units and the second fills the buffer; a
    // failed measure (0) gives an empty string rather than a negative size.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                              n);
    return out;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                              nullptr, nullptr);
    return out;
}

// Through the wide functions, so that every name is removed whatever its characters;
// read-only entries are cleared first.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Folders are emptied by recursion first, since RemoveDirectoryW only removes an empty
            // one.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

TempFolder::TempFolder(const std::string& prefix) {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);  // ends with a backslash
    // Zero means failure, and a value above MAX_PATH means the buffer was too small; either way
    // path_ stays "".
    if (length == 0 || length > MAX_PATH) return;
    // The counter is shared by every TempFolder in the process, so two folders with one prefix
    // differ, e.g. "lamepaths-4242-1", then "lamepaths-4242-2".
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = Utf8(temp) + prefix + "-" +
                                 std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(++serial);
        if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) {
            path_ = path;
            return;
        }
        // Only a name already taken is retried, at most 1000 times; any other error leaves path_
        // empty.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

TempFolder::~TempFolder() {
    if (!path_.empty()) RemoveTree(Wide(path_));
}

std::string StoredBytes(const std::string& text) {
    const std::wstring wide = Wide(text);
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                              nullptr, nullptr);
    return out;
}

#else

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX inside pattern's own buffer, so on success pattern holds the
    // path it made.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string StoredBytes(const std::string& text) {
    return text;
}

#endif

}  // namespace testing_support
