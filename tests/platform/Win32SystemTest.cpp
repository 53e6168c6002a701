// The Win32 backend against the system itself, with the program's UTF-8 names: Japanese
// ones (in code page 932 "ソ" is 0x83 0x5C and "表" 0x95 0x5C, their second byte the
// value of '\'), and Korean and emoji ones that no ANSI code page of a Japanese system
// holds. The tests run in a Japanese Wine prefix (code page 932).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/SameFile.h"
#include "platform/Shell.h"
#include "platform/Volumes.h"
#include "platform/win32/WideText.h"
#include "tests/support/TempFolder.h"
// (after our headers)
#include "platform/win32/SystemHeaders.h"
// clang-format off
#include <shlobj.h>
// clang-format on

namespace platform {
namespace {

const std::string kSo = "ソ";
const std::string kHyo = "表";
const std::string kNouryoku = "能力";
const std::string kKorean = "한국어";
const std::string kEmoji = "😀";

class Win32System : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::GetACP(), 932u) << "the tests expect a Japanese system (code page 932)";
        ASSERT_FALSE(root_.empty()) << "no temporary folder";
    }
    std::string P(const std::string& name) const { return root_ + "\\" + name; }
    // Through the wide functions: the standard streams of this run-time library open
    // files by their ANSI names.
    void Write(const std::string& path, const std::string& bytes) {
        const HANDLE f = ::CreateFileW(Utf16(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(f);
    }
    std::string ReadWide(const std::string& path) const {
        const HANDLE f = ::CreateFileW(Utf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return "<cannot open>";
        char buffer[4096];
        DWORD got = 0;
        ::ReadFile(f, buffer, sizeof buffer, &got, nullptr);
        ::CloseHandle(f);
        return std::string(buffer, got);
    }
    // Whether the folder's listing names the file (its stored name, byte for byte).
    static bool SameFileListing(const std::string& folder, const std::string& file) {
        WIN32_FIND_DATAW data;
        const HANDLE find = ::FindFirstFileW(Utf16(folder + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return false;
        bool found = false;
        do {
            found = found || folder + "\\" + Utf8(data.cFileName) == file;
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
        return found;
    }
    std::string Read(const std::string& path) const {
        std::string ansi;
        if (!ToCodePage(path, ansi)) return "<no ANSI name>";
        std::ifstream in(ansi, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    testing_support::TempFolder temp_{"tovanek"};
    const std::string root_ = temp_.Path();
};

TEST_F(Win32System, NamesOfEveryScript) {
    for (const std::string& name : {kNouryoku, kKorean, kEmoji}) {
        SCOPED_TRACE(name);
        const std::string folder = P(name);
        ASSERT_TRUE(CreateFolderTree(folder + "\\" + kHyo));
        const std::string wav = folder + "\\" + kSo + ".wav";
        Write(wav, "RIFF");
        EXPECT_EQ(FindFirstName(wav), kSo + ".wav");
        EXPECT_EQ(FindFirstName(folder), name);
        EXPECT_EQ(FolderOfFile(wav), folder);
        EXPECT_EQ(FileNamePart(wav), kSo + ".wav");
        EXPECT_EQ(ChangeExtension(folder + "\\" + kHyo, ".mp3"), folder + "\\" + kHyo + ".mp3");
        EXPECT_EQ(ListSubfolders(folder), std::vector<std::string>{kHyo});
        EXPECT_TRUE(FolderExists(folder + "\\" + kHyo));
        EXPECT_TRUE(CanEnterFolder(folder));
        EXPECT_TRUE(FolderWritable(folder));

        const std::string copy = folder + "\\" + kHyo + ".mp3";
        EXPECT_TRUE(CopyFile(wav, copy, true));
        EXPECT_FALSE(CopyFile(wav, copy, true));  // kept: it exists
        EXPECT_EQ(ReadWide(copy), "RIFF");
        EXPECT_TRUE(IsSameFile(wav, folder + "\\.\\" + kSo + ".wav"));
        EXPECT_FALSE(IsSameFile(wav, copy));

        // Read-only: not deleted until the attributes are reset, as the batches rely on.
        ASSERT_TRUE(SetReadOnly(copy));
        EXPECT_TRUE(IsReadOnly(copy));
        EXPECT_FALSE(DeleteFile(copy));
        EXPECT_FALSE(CopyFile(wav, copy, false));
        ASSERT_TRUE(SetAttributesNormal(copy));
        EXPECT_TRUE(DeleteFile(copy));
        EXPECT_FALSE(FileOrFolderExists(copy));
        EXPECT_FALSE(DeleteFile(folder));  // never a folder
        EXPECT_TRUE(SameFileListing(folder, wav));
    }
    EXPECT_EQ(FindFirstName(P("missing.wav")), std::nullopt);
    EXPECT_EQ(FindFirstName("C:\\"), std::nullopt);
}

// What the writability test leaves behind: nothing.
TEST_F(Win32System, TheWritabilityTestWritesAndLeavesNothing) {
    const std::string folder = P(kKorean);
    ASSERT_TRUE(CreateFolderTree(folder));
    EXPECT_TRUE(FolderWritable(folder));
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(Utf16(folder + "\\*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int entries = 0;
    do {
        ++entries;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    EXPECT_EQ(entries, 2) << "only . and ..";
    EXPECT_FALSE(FolderWritable(P("missing")));
}

// What a foreign encoder library, which takes the ANSI code page, is given instead of a
// name the code page cannot hold.
TEST_F(Win32System, CodePagePathsForTheClassicInterface) {
    ASSERT_TRUE(CreateFolderTree(P(kKorean)));
    const std::string wav = P(kKorean + "\\" + kEmoji + ".wav");
    Write(wav, "RIFF");
    const std::string japanese = P(kSo + ".wav");
    Write(japanese, "RIFF");
    // A name the code page holds: its own bytes there.
    std::string ansi;
    ASSERT_TRUE(ToCodePage(japanese, ansi));
    EXPECT_EQ(CodePagePath(japanese, true), ansi);
    EXPECT_NE(ansi, japanese);
    // One it cannot hold: the short name, which the ANSI functions open.
    const std::optional<std::string> shortName = CodePagePath(wav, true);
    ASSERT_TRUE(shortName.has_value());
    EXPECT_EQ(shortName->find('?'), std::string::npos) << *shortName;
    EXPECT_NE(::GetFileAttributesA(shortName->c_str()), INVALID_FILE_ATTRIBUTES) << *shortName;
    // A new file: the folder's short name, its own name as it is, or nothing.
    const std::optional<std::string> out = CodePagePath(P(kKorean + "\\out.mp3"), false);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(FileNamePart(*out), "out.mp3");
    EXPECT_NE(::GetFileAttributesA(FolderOfFile(*out).c_str()), INVALID_FILE_ATTRIBUTES) << *out;
    EXPECT_EQ(CodePagePath(P(kKorean + "\\" + kEmoji + ".mp3"), false), std::nullopt);
    EXPECT_EQ(CodePagePath(P("missing-" + kKorean + ".wav"), true), std::nullopt);
}

// What the batches check before a deletion and before an overwrite.
TEST_F(Win32System, StampsSpellingsAndReplaceableFiles) {
    const std::string wav = P(kSo + ".wav");
    Write(wav, "RIFF");
    const auto stamp = StampOf(wav);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->size, 4);
    EXPECT_EQ(StampOf(root_ + "\\.\\" + kSo + ".WAV"), stamp) << "another spelling";
    EXPECT_EQ(StampOf(P("missing.wav")), std::nullopt);
    // Counted from 1970: a file time taken as it stands would lie centuries ahead.
    EXPECT_GT(stamp->modifiedNs, 0);
    EXPECT_LT(stamp->modifiedNs, 4102444800LL * 1000000000LL);  // before 2100
    Write(wav, "RIFF....");
    EXPECT_NE(StampOf(wav), stamp) << "written since";
    const auto rewritten = StampOf(wav);
    ASSERT_TRUE(::DeleteFileW(Utf16(wav).c_str()));
    Write(P("other.wav"), "RIFF....");
    ASSERT_TRUE(::MoveFileW(Utf16(P("other.wav")).c_str(), Utf16(wav).c_str()));
    EXPECT_NE(StampOf(wav), rewritten) << "another file under the name";

    const std::pair<std::string, std::string> same[] = {
        {"C:\\m\\\\a.wav", "C:\\m\\a.wav"},
        {"C:/m/a.wav", "C:\\m\\a.wav"},
        {"C:\\M\\A.WAV", "c:\\m\\a.wav"},
        {"C:\\" + kSo + "\\a.wav", "C:\\" + kSo + "\\\\a.wav"},
    };
    for (const auto& [a, b] : same) EXPECT_TRUE(IsSamePathName(a, b)) << a << " " << b;
    EXPECT_FALSE(IsSamePathName("C:\\" + kSo + "\\a.wav", "C:\\" + kSo + "a.wav"));
    EXPECT_FALSE(IsSamePathName("C:\\" + kKorean + ".wav", "C:\\" + kEmoji + ".wav"));

    ASSERT_TRUE(SetReadOnly(wav));
    EXPECT_TRUE(CanReplaceFile(wav)) << "read-only is replaced as any other";
    EXPECT_TRUE(CanReplaceFile(P("free.mp3")));
    EXPECT_FALSE(CanReplaceFile(root_)) << "a folder";
    EXPECT_FALSE(CanReplaceFile(P("no-such-folder\\a.mp3")));
    EXPECT_TRUE(SetAttributesNormal(wav));
    EXPECT_FALSE(IsReadOnly(wav));
}

TEST_F(Win32System, AbsolutePathsAndTheExecutable) {
    ASSERT_TRUE(::SetCurrentDirectoryA(root_.c_str()));
    EXPECT_EQ(CurrentFolder(), root_);
    EXPECT_EQ(MakeAbsolute("a.wav"), root_ + "\\a.wav");
    EXPECT_EQ(MakeAbsolute("D:\\x.wav"), "D:\\x.wav");
    EXPECT_EQ(MakeAbsolute("\\\\srv\\share\\x.wav"), "\\\\srv\\share\\x.wav");
    ::SetCurrentDirectoryA("C:\\");
    EXPECT_EQ(MakeAbsolute("a.wav"), "C:\\a.wav");
    EXPECT_EQ(FileNamePart(ExecutablePath()), "platform_tests.exe");
}

// main.ini through the system's own functions: the bytes on the disk are the system's
// (code page 932, CRLF), as every copy of the program reads them, and what is written
// reads back; a character the code page lacks is stored as the system stores it.
TEST_F(Win32System, ProfileFilesAreTheSystemsOwn) {
    const std::string ini = P(kNouryoku + "\\main.ini");
    ASSERT_TRUE(CreateFolderTree(P(kNouryoku)));
    const std::string dir = "D:\\" + kNouryoku + "\\" + kSo;
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "SAVEDIR", dir, ini));
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "ONAJI", "1", ini));
    EXPECT_EQ(Read(ini), "[MAIN]\r\nSAVEDIR=D:\\\x94\x5C\x97\xCD\\\x83\x5C\r\nONAJI=1\r\n");
    EXPECT_EQ(GetPrivateProfileString("main", "savedir", "", ini), dir);
    // An existing file in the code page reads the same.
    Write(P("old.ini"), "[MAIN]\r\nSAVEDIR=C:\\\x95\x5C\r\n");
    EXPECT_EQ(GetPrivateProfileString("MAIN", "SAVEDIR", "", P("old.ini")), "C:\\" + kHyo);
    EXPECT_EQ(ProfileStoredForm(dir), dir);
    const std::string korean = "D:\\" + kKorean;
    EXPECT_NE(ProfileStoredForm(korean), korean);
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "KOREAN", korean, ini));
    EXPECT_EQ(GetPrivateProfileString("MAIN", "KOREAN", "", ini), ProfileStoredForm(korean));
    ASSERT_TRUE(DeletePrivateProfileKey("MAIN", "KOREAN", ini));
    EXPECT_EQ(GetPrivateProfileString("MAIN", "KOREAN", "<gone>", ini), "<gone>");
    EXPECT_TRUE(DeletePrivateProfileKey("MAIN", "KOREAN", ini)) << "already gone";
    EXPECT_TRUE(DeletePrivateProfileKey("MAIN", "X", P("missing.ini")));
    EXPECT_FALSE(FileOrFolderExists(P("missing.ini")));
    EXPECT_EQ(ParseProfileInteger(GetPrivateProfileString("MAIN", "ONAJI", "0", ini), 0), 1);
    EXPECT_EQ(GetPrivateProfileString("MAIN", "SLEEP", "300", ini), "300");
    EXPECT_EQ(GetPrivateProfileString("MAIN", "X", "d", P("missing.ini")), "d");
    // Refused rather than written in a form that reads back as something else.
    EXPECT_FALSE(WritePrivateProfileString("MAIN", "A=B", "1", ini));
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "ONAJI", "x\r\ny=z", ini));
    EXPECT_EQ(GetPrivateProfileString("MAIN", "ONAJI", "", ini), "x  y=z");
    EXPECT_EQ(GetPrivateProfileString("MAIN", "Y", "<none>", ini), "<none>");
    // At most 2047 characters arrive.
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "LONG", std::string(3000, 'a'), ini));
    EXPECT_EQ(GetPrivateProfileString("MAIN", "LONG", "", ini), std::string(2047, 'a'));
}

class RegistryKeyTest : public ::testing::Test {
  protected:
    static constexpr const char* kPath = "Software\\Tovanek\\Tests";
    void SetUp() override {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kPath);
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        ::RegCloseKey(key_);
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kPath);
    }
    void Set(const char* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(::RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    HKEY key_ = nullptr;
};

TEST_F(RegistryKeyTest, ReadsStringsExpandStringsAndRefusesOtherTypes) {
    const std::string path = "C:\\" + kNouryoku + "\\" + kKorean + "\\GOGO.DLL";
    const std::wstring wide = Utf16(path);
    ASSERT_EQ(
        ::RegSetValueExW(key_, L"INSTPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                         static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    Set("EXPAND", REG_EXPAND_SZ, "%TEMP%\\x", 9);
    const DWORD number = 16;
    Set("COUNT", REG_DWORD, &number, sizeof number);
    Set("BYTES", REG_BINARY, "ab", 2);

    auto key = RegistryKey::OpenCurrentUser(kPath);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->ReadString("instpath"), path);
    EXPECT_EQ(key->ReadString("EXPAND"), "%TEMP%\\x");  // as stored, never expanded
    EXPECT_EQ(key->Value("EXPAND")->type, RegValueType::ExpandString);
    EXPECT_EQ(key->Value("COUNT")->dword, 16u);
    EXPECT_EQ(key->ReadString("MISSING"), "");
    EXPECT_THROW(key->ReadString("COUNT"), RegistryError);
    EXPECT_THROW(key->ReadString("BYTES"), RegistryError);
    EXPECT_FALSE(RegistryKey::OpenCurrentUser("Software\\Tovanek\\NoSuchKey").has_value());
}

TEST(Win32Volumes, DriveLettersSizesAndTheErrorMode) {
    const auto volumes = ListVolumes();
    bool hasC = false;
    for (const Volume& v : volumes) hasC = hasC || v.root == "C:";
    EXPECT_TRUE(hasC);
    EXPECT_EQ(VolumeOf("C:\\no\\such\\file.wav"), "C:");
    EXPECT_TRUE(SameVolume("c:", "C:"));
    EXPECT_FALSE(SameVolume("C:", "D:"));
    EXPECT_GT(VolumeTotalSize("C:"), 0);
    EXPECT_EQ(VolumeTotalSize("Q:"), -1);

    const UINT before = ::SetErrorMode(0);
    {
        ScopedErrorMode mode(SEM_FAILCRITICALERRORS);
        EXPECT_EQ(::SetErrorMode(SEM_FAILCRITICALERRORS),
                  static_cast<UINT>(SEM_FAILCRITICALERRORS));
    }
    EXPECT_EQ(::SetErrorMode(before), 0u);
}

TEST(Win32Libraries, LoadsByPlainNameOrPathAndLooksUp) {
    DynamicLibrary kernel = DynamicLibrary::Load("kernel32.dll");
    ASSERT_TRUE(kernel.IsLoaded());
    EXPECT_NE(kernel.Symbol("GetTickCount"), nullptr);
    EXPECT_EQ(kernel.Symbol("NoSuchFunctionAnywhere"), nullptr);
    char system[MAX_PATH];
    ::GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_TRUE(DynamicLibrary::Load(std::string(system) + "\\kernel32.dll").IsLoaded());
    for (const char* name : {"no-such-library.dll", "C:\\no\\such\\folder\\kernel32.dll", ""})
        EXPECT_FALSE(DynamicLibrary::Load(name).IsLoaded()) << name;
}

TEST(Win32Shell, SpecialFoldersAndOpeningNothing) {
    for (SpecialFolder f : {SpecialFolder::Desktop, SpecialFolder::SendTo}) {
        const auto path = SpecialFolderPath(f);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ((*path)[1], ':') << *path;
    }
    char appData[MAX_PATH];
    ASSERT_TRUE(::SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::UserConfig), std::string(appData) + "\\Tovanek");
    // The Linux file managers' folders do not exist here: left out, never a failure.
    for (SpecialFolder f :
         {SpecialFolder::Applications, SpecialFolder::NautilusScripts, SpecialFolder::NemoActions,
          SpecialFolder::CajaScripts, SpecialFolder::ServiceMenus}) {
        EXPECT_FALSE(HostHasFolder(f));
        EXPECT_EQ(SpecialFolderPath(f), std::nullopt);
    }
    for (SpecialFolder f : {SpecialFolder::Desktop, SpecialFolder::SendTo,
                            SpecialFolder::UserConfig, SpecialFolder::Home})
        EXPECT_TRUE(HostHasFolder(f));
    const auto home = SpecialFolderPath(SpecialFolder::Home);
    ASSERT_TRUE(home.has_value());
    EXPECT_TRUE(FolderExists(*home)) << *home;
    EXPECT_FALSE(OpenDocument("C:\\no\\such\\help.chm"));
}

}  // namespace
}  // namespace platform
