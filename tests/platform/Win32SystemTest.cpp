// The Win32 backend against the system itself, with file names in the ANSI code page. The
// tests run in a Japanese Wine prefix (code page 932), where "ソ" is 0x83 0x5C and "表" is
// 0x95 0x5C: their second byte is the value of '\'.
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
#include "platform/win32/SystemHeaders.h"
#include "tests/support/TempFolder.h"
// clang-format off
#include <shlobj.h>
// clang-format on

namespace platform {
namespace {

const std::string kSo = "\x83\x5C";                // ソ
const std::string kHyo = "\x95\x5C";               // 表
const std::string kNouryoku = "\x94\x5C\x97\xCD";  // 能力

class Win32System : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::GetACP(), 932u) << "the tests expect a Japanese system (code page 932)";
        ASSERT_FALSE(root_.empty()) << "no temporary folder";
    }
    std::string P(const std::string& name) const { return root_ + "\\" + name; }
    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    testing_support::TempFolder temp_{"tovanek"};
    const std::string root_ = temp_.Path();
};

TEST_F(Win32System, DoubleByteNamesWhoseTrailByteIsABackslash) {
    const std::string folder = P(kNouryoku);
    ASSERT_TRUE(CreateFolderTree(folder + "\\" + kHyo));
    const std::string wav = folder + "\\" + kSo + ".wav";
    Write(wav, "RIFF");
    EXPECT_EQ(FindFirstName(wav), kSo + ".wav");
    EXPECT_EQ(FindFirstName(folder), kNouryoku);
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
    EXPECT_EQ(Read(copy), "RIFF");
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
    EXPECT_EQ(FindFirstName(P("missing.wav")), std::nullopt);
    EXPECT_EQ(FindFirstName("C:\\"), std::nullopt);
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
    ASSERT_TRUE(::DeleteFileA(wav.c_str()));
    Write(P("other.wav"), "RIFF....");
    ASSERT_TRUE(::MoveFileA(P("other.wav").c_str(), wav.c_str()));
    EXPECT_NE(StampOf(wav), rewritten) << "another file under the name";

    const std::pair<std::string, std::string> same[] = {
        {"C:\\m\\\\a.wav", "C:\\m\\a.wav"},
        {"C:/m/a.wav", "C:\\m\\a.wav"},
        {"C:\\M\\A.WAV", "c:\\m\\a.wav"},
        {"C:\\" + kSo + "\\a.wav", "C:\\" + kSo + "\\\\a.wav"},
    };
    for (const auto& [a, b] : same) EXPECT_TRUE(IsSamePathName(a, b)) << a << " " << b;
    // A trail byte 0x5C is no separator, and a trail byte in 'A'..'Z' no letter: ソ\a is
    // not ソa, and ア (0x83 0x41) is not 0x83 0x61.
    EXPECT_FALSE(IsSamePathName("C:\\" + kSo + "\\a.wav", "C:\\" + kSo + "a.wav"));
    EXPECT_FALSE(IsSamePathName("C:\\\x83\x41.wav", "C:\\\x83\x61.wav"));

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
// (code page 932, CRLF), and what is written reads back.
TEST_F(Win32System, ProfileFilesAreTheSystemsOwn) {
    const std::string ini = P("main.ini");
    const std::string dir = "D:\\" + kNouryoku + "\\" + kSo;
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "SAVEDIR", dir, ini));
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "ONAJI", "1", ini));
    EXPECT_EQ(Read(ini), "[MAIN]\r\nSAVEDIR=" + dir + "\r\nONAJI=1\r\n");
    EXPECT_EQ(GetPrivateProfileString("main", "savedir", "", ini), dir);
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
    const std::string path = "C:\\" + kNouryoku + "\\GOGO.DLL";
    Set("INSTPATH", REG_SZ, path.c_str(), static_cast<DWORD>(path.size() + 1));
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
