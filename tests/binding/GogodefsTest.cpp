// The libgogo loader: search by plain name and by INSTPATH, the nine required entry
// points, the extended interface bound all or none, and the reference count. The stand-in libraries
// are only ever opened by the loader, so whether one is still mapped tells whether the loader freed
// it. INSTPATH lives in the .reg store of the per-user configuration folder on Linux and in the
// system's registry on Windows.

#include "binding/Gogodefs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/Registry.h"

#if defined(_WIN32)
#include "platform/win32/SystemHeaders.h"
#else
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
const std::string kFakeName = "libfakegogo.dll";
const std::string kNoVersionName = "libfakegogo_nover.dll";
const std::string kNoInstancesName = "libfakegogo_noinst.dll";
const std::string kPartInstancesName = "libfakegogo_partinst.dll";
const std::string kMissingName = "tovanek-not-on-the-search-path.dll";

// GetModuleHandleA finds a module only if it is already loaded in the process, and it neither
// loads the module nor changes its count.
bool Mapped(const std::string& name) {
    return ::GetModuleHandleA(name.c_str()) != nullptr;
}
#else
const std::string kFakeName = "libfakegogo.so";
const std::string kNoVersionName = "libfakegogo_nover.so";
const std::string kNoInstancesName = "libfakegogo_noinst.so";
const std::string kPartInstancesName = "libfakegogo_partinst.so";
const std::string kMissingName = "libtovanek-not-on-the-search-path.so";

// RTLD_NOLOAD gives a handle only if the library is already loaded, and it adds a reference, which
// the dlclose then gives back.
bool Mapped(const std::string& name) {
    void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    ::dlclose(h);
    return true;
}
#endif

// The stand-ins lie beside the test executable.
std::string FakeFile() {
    return platform::JoinPath(platform::ExecutableFolder(), kFakeName);
}

// HKEY_CURRENT_USER\Software\MarineCat\GOGO_DLL for one test: absent at the start,
// and given back as it was at the end.
class UserStore {
  public:
    enum class Kind { String, ExpandString, DWord };

#if defined(_WIN32)
    // The key's values as the user had them, put back afterwards.
    UserStore() {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, binding::kGogoRegistryKey, 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return;
        existed_ = true;
        for (DWORD i = 0;; ++i) {
            char name[512];
            BYTE data[4096];
            DWORD nameLength = sizeof name, dataLength = sizeof data, type = 0;
            if (::RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &dataLength) !=
                ERROR_SUCCESS)
                break;
            // After the call, nameLength holds the name's length without its NUL, and dataLength
            // the bytes actually read.
            saved_.push_back(
                {std::string(name, nameLength), type, std::vector<BYTE>(data, data + dataLength)});
        }
        ::RegCloseKey(key);
    }
    // Whatever the test left is deleted, then the user's values are written back into a new key.
    ~UserStore() {
        Clear();
        if (!existed_) return;
        HKEY key = Create();
        for (const Saved& v : saved_)
            ::RegSetValueExA(key, v.name.c_str(), 0, v.type, v.data.data(),
                             static_cast<DWORD>(v.data.size()));
        ::RegCloseKey(key);
    }
    void Clear() {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, binding::kGogoRegistryKey);
    }
    // Puts the key with this one value in place of whatever was there.
    void Set(Kind kind, const std::string& name, const std::string& text, std::uint32_t dword = 0) {
        // The key is cleared first, so it holds this one value and nothing else.
        Clear();
        HKEY key = Create();
        if (kind == Kind::DWord) {
            ::RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                             sizeof dword);
        } else {
            ::RegSetValueExA(key, name.c_str(), 0, kind == Kind::String ? REG_SZ : REG_EXPAND_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1));
        }
        ::RegCloseKey(key);
    }

  private:
    // Opens the key, creating it if needed, with full access; it returns null if neither works.
    static HKEY Create() {
        HKEY key = nullptr;
        ::RegCreateKeyExA(HKEY_CURRENT_USER, binding::kGogoRegistryKey, 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr);
        return key;
    }
    struct Saved {
        std::string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    bool existed_ = false;
    std::vector<Saved> saved_;
#else
    // A configuration folder of the test's own.
    UserStore()
        : config_(fs::temp_directory_path() /
                  ("tovanek-binding-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::create_directories(config_ / "tovanek");
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    ~UserStore() {
        fs::remove_all(config_);
    }
    void Clear() {
        fs::remove(config_ / "tovanek" / "user.reg");
    }
    // Writes user.reg in the registry export format, holding one value. A string has its
    // backslashes and quotes escaped. An expand-string writes each byte as one 16-bit unit ("a"
    // becomes "61,00,"), then the NUL. A DWORD of 0x10 becomes "dword:00000010".
    void Set(Kind kind, const std::string& name, const std::string& text, std::uint32_t dword = 0) {
        std::string line = "\"" + name + "\"=";
        if (kind == Kind::String) {
            line += '"';
            for (char c : text) {
                if (c == '\\' || c == '"') line += '\\';
                line += c;
            }
            line += '"';
        } else if (kind == Kind::ExpandString) {
            // hex(2): UTF-16LE bytes with the terminating NUL.
            line += "hex(2):";
            for (char c : text) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "%02x,00,", static_cast<unsigned char>(c));
                line += buf;
            }
            line += "00,00";
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(dword));
            line += buf;
        }
        // The stream truncates, so each Set replaces the previous file whole.
        std::ofstream out(config_ / "tovanek" / "user.reg");
        out << "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\Software\\MarineCat\\GOGO_DLL]\n"
            << line << "\n";
    }

  private:
    fs::path config_;
#endif
};

class GogodefsTest : public ::testing::Test {
  protected:
    // Each test starts with nothing bound, a count of zero, the test library's name, and the
    // library not mapped.
    void SetUp() override {
        store_.Clear();
        binding::ShutdownGogoDefs();
        binding::GogoDLLRefCount = 0;
        binding::GogoDLLName = kFakeName;
        ASSERT_FALSE(Mapped(kFakeName));
    }
    void TearDown() override {
        binding::ShutdownGogoDefs();
        binding::GogoDLLRefCount = 0;
    }

    UserStore store_;
};

// A DWORD INSTPATH makes InitGogoDefs throw when it is read (see the non-string test below), so
// this one binding only if the plain name is found first.
TEST_F(GogodefsTest, PlainNameBindsAllNineWithoutReadingTheRegistry) {
    store_.Set(UserStore::Kind::DWord, "INSTPATH", "", 1);  // would raise if it were read
    ASSERT_TRUE(binding::InitGogoDefs());
    EXPECT_EQ(binding::GogoDLLRefCount, 1);
    // A library found by its plain name leaves GogoDLLPath empty.
    EXPECT_EQ(binding::GogoDLLPath, "");
    EXPECT_TRUE(binding::GogoDLLHandle.IsLoaded());
    EXPECT_TRUE(Mapped(kFakeName));
    EXPECT_NE(binding::MPGE_initializeWork, nullptr);
    EXPECT_NE(binding::MPGE_setConfigure, nullptr);
    EXPECT_NE(binding::MPGE_getConfigure, nullptr);
    EXPECT_NE(binding::MPGE_detectConfigure, nullptr);
    EXPECT_NE(binding::MPGE_processFrame, nullptr);
    EXPECT_NE(binding::MPGE_closeCoder, nullptr);
    EXPECT_NE(binding::MPGE_endCoder, nullptr);
    EXPECT_NE(binding::MPGE_getUnitStates, nullptr);
    EXPECT_NE(binding::MPGE_getVersion, nullptr);
    uint32_t units = 0;
    EXPECT_EQ(binding::MPGE_getUnitStates(&units), 0);
}

// The plain name cannot be found, so only INSTPATH can lead to the library; each bound case is
// released again so that the next one starts unmapped at a count of zero.
TEST_F(GogodefsTest, InstPathNamesTheLibraryFile) {
    binding::GogoDLLName = kMissingName;
    using Kind = UserStore::Kind;
    struct Case {
        const char* name;
        bool store;  // false: no key at all
        Kind kind;
        const char* value;
        std::string text;
        bool bound;
    };
    const std::string file = FakeFile();
    const Case cases[] = {
        {"full file name", true, Kind::String, "INSTPATH", file, true},
        {"expand-string as stored", true, Kind::ExpandString, "INSTPATH", file, true},
        {"a folder does not load", true, Kind::String, "INSTPATH", platform::ExecutableFolder(),
         false},
        {"value missing", true, Kind::String, "OTHER", "x", false},
        {"empty value", true, Kind::String, "INSTPATH", "", false},
        {"no store", false, Kind::String, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.store) {
            store_.Set(c.kind, c.value, c.text);
        } else {
            store_.Clear();
        }
        EXPECT_EQ(binding::InitGogoDefs(), c.bound);
        EXPECT_EQ(binding::GogoDLLPath, c.bound ? file : "");
        EXPECT_EQ(binding::GogoDLLRefCount, c.bound ? 1 : 0);
        EXPECT_EQ(binding::GogoDLLHandle.IsLoaded(), c.bound);
        if (c.bound) binding::DeallocateGogoDLL();
        EXPECT_FALSE(Mapped(kFakeName));
    }
}

// The count is set to -2 beforehand to show that the exception leaves it untouched, as well as the
// path and the handle.
TEST_F(GogodefsTest, NonStringInstPathRaisesAndChangesNothing) {
    binding::GogoDLLName = kMissingName;
    store_.Set(UserStore::Kind::DWord, "INSTPATH", "", 0x10);
    binding::GogoDLLRefCount = -2;
    EXPECT_THROW(binding::InitGogoDefs(), platform::RegistryError);
    EXPECT_EQ(binding::GogoDLLRefCount, -2);
    EXPECT_EQ(binding::GogoDLLPath, "");
    EXPECT_FALSE(binding::GogoDLLHandle.IsLoaded());
}

// When a bind fails, the count ends at 0 whatever it was before (-1 here), and the library that
// was opened is unmapped again.
TEST_F(GogodefsTest, LibraryLackingOneEntryPointIsFreedAgain) {
    binding::GogoDLLName = kNoVersionName;
    binding::GogoDLLRefCount = -1;
    EXPECT_FALSE(binding::InitGogoDefs());
    EXPECT_EQ(binding::GogoDLLRefCount, 0);
    EXPECT_FALSE(binding::GogoDLLHandle.IsLoaded());
    EXPECT_EQ(binding::GogoDLLPath, "");
    EXPECT_FALSE(Mapped(kNoVersionName));
}

// The extended interface is bound when the library has all nine of its entry points, and
// otherwise not at all; either way the classic nine bind the library. The last release
// says there is no library with instances any more.
TEST_F(GogodefsTest, ExtendedInterfaceIsBoundAllOrNone) {
    struct Case {
        const std::string& name;
        bool instances;
    };
    // The full one after each of the others: what an earlier bind left never stays.
    const Case cases[] = {
        {kFakeName, true},           {kNoInstancesName, false}, {kFakeName, true},
        {kPartInstancesName, false}, {kFakeName, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        binding::GogoDLLName = c.name;
        ASSERT_TRUE(binding::InitGogoDefs());
        EXPECT_NE(binding::MPGE_processFrame, nullptr);
        EXPECT_EQ(binding::GogoDLLHasInstances, c.instances);
        // All nine extended pointers must be set together, or all be null.
        const void* const extended[] = {
            reinterpret_cast<const void*>(binding::MPGE_createInstance),
            reinterpret_cast<const void*>(binding::MPGE_destroyInstance),
            reinterpret_cast<const void*>(binding::MPGE_initializeWorkEx),
            reinterpret_cast<const void*>(binding::MPGE_setConfigureEx),
            reinterpret_cast<const void*>(binding::MPGE_getConfigureEx),
            reinterpret_cast<const void*>(binding::MPGE_detectConfigureEx),
            reinterpret_cast<const void*>(binding::MPGE_processFrameEx),
            reinterpret_cast<const void*>(binding::MPGE_closeCoderEx),
            reinterpret_cast<const void*>(binding::MPGE_endCoderEx),
        };
        for (const void* p : extended) EXPECT_EQ(p != nullptr, c.instances);
        if (c.instances) {
            // A create and destroy round trip proves that the bound extended entry points can be
            // called.
            MPGE_INSTANCE instance = nullptr;
            ASSERT_EQ(binding::MPGE_createInstance(&instance), GOGO_OK);
            EXPECT_EQ(binding::MPGE_destroyInstance(instance), GOGO_OK);
        }
        binding::DeallocateGogoDLL();
        EXPECT_FALSE(binding::GogoDLLHasInstances);
        EXPECT_FALSE(Mapped(c.name));
    }
}

TEST_F(GogodefsTest, ReferenceCount) {
    struct Step {
        const char* action;  // "init", "release", "shutdown"
        std::int32_t count;
        bool loaded;
    };
    // Init adds one and loads the library on the first reference; a release takes one off and
    // unloads at 0. A release at 0 goes on to -1 and stays unloaded, and the next init from -1
    // gives 1. Shutdown sets the count to 0 and unloads from any count.
    const Step steps[] = {
        {"init", 1, true},      {"init", 2, true},      {"release", 1, true},
        {"release", 0, false},  {"release", -1, false}, {"init", 1, true},
        {"release", 0, false},  {"init", 1, true},      {"init", 2, true},
        {"shutdown", 0, false},
    };
    for (const Step& s : steps) {
        const std::string action = s.action;
        SCOPED_TRACE(action + " -> " + std::to_string(s.count));
        if (action == "init") {
            EXPECT_TRUE(binding::InitGogoDefs());
        } else if (action == "release") {
            binding::DeallocateGogoDLL();
        } else {
            binding::ShutdownGogoDefs();
        }
        EXPECT_EQ(binding::GogoDLLRefCount, s.count);
        EXPECT_EQ(binding::GogoDLLHandle.IsLoaded(), s.loaded);
        EXPECT_EQ(Mapped(kFakeName), s.loaded);
    }
    // A release leaves the entry points as they were.
    EXPECT_NE(binding::MPGE_processFrame, nullptr);
}

}  // namespace
