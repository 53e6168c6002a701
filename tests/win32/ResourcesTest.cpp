// The files of the Windows program as Explorer shows them: each of Tovanek.exe, GOGO.DLL
// and VBMP3.DLL carries its version information (product, version, description,
// copyright), and the program's icon holds 32-bit images with alpha from 16 to 256
// pixels beside the 8-bit ones. Read from the built files beside this test.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring Beside(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// The string values of the file's version information, by name (Japanese block).
std::map<std::wstring, std::wstring> VersionStrings(const std::wstring& file) {
    std::map<std::wstring, std::wstring> values;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return values;
    std::vector<BYTE> data(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return values;
    for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion",
                                L"FileDescription", L"LegalCopyright", L"OriginalFilename"}) {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
        if (::VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&text),
                             &length) &&
            length > 0)
            values[name] = text;
    }
    return values;
}

TEST(Resources, EveryFileCarriesItsVersionInformation) {
    const std::pair<const wchar_t*, const wchar_t*> files[] = {
        {L"Tovanek.exe", L"Tovanek.exe"}, {L"GOGO.DLL", L"GOGO.DLL"}, {L"VBMP3.DLL", L"VBMP3.DLL"}};
    for (const auto& [name, original] : files) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        const auto values = VersionStrings(Beside(name));
        ASSERT_FALSE(values.empty()) << "no version information";
        EXPECT_EQ(values.at(L"ProductName"), L"Tovanek");
        EXPECT_EQ(values.count(L"FileVersion"), 1u);
        EXPECT_EQ(values.at(L"FileVersion"), values.at(L"ProductVersion"));
        EXPECT_EQ(values.at(L"OriginalFilename"), original);
        EXPECT_EQ(values.count(L"FileDescription"), 1u);
        ASSERT_EQ(values.count(L"LegalCopyright"), 1u);
        EXPECT_EQ(values.at(L"LegalCopyright").rfind(L"Copyright ", 0), 0u);
    }
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST(Resources, TheIconHoldsEverySizeIn32BitsAndIn8) {
    HMODULE program =
        ::LoadLibraryExW(Beside(L"Tovanek.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC group = ::FindResourceW(program, L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(program, group)));
    const WORD count = *reinterpret_cast<const WORD*>(data + 4);
    std::set<std::pair<int, int>> images;  // (size, bits)
    for (WORD i = 0; i < count; ++i) {
        const auto* e =
            reinterpret_cast<const GroupIconEntry*>(data + 6 + i * sizeof(GroupIconEntry));
        images.insert({e->width == 0 ? 256 : e->width, e->bitCount});
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256}) EXPECT_EQ(images.count({size, 32}), 1u) << size;
    for (int size : {16, 32, 48}) EXPECT_EQ(images.count({size, 8}), 1u) << size;
    // The system picks the large one for a large view.
    HICON large = static_cast<HICON>(
        ::LoadImageW(program, L"MAINICON", IMAGE_ICON, 256, 256, LR_DEFAULTCOLOR));
    EXPECT_NE(large, nullptr);
    if (large) ::DestroyIcon(large);
    ::FreeLibrary(program);
}

}  // namespace
