// The settings file object over the profile functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/EIniFileException.h"
#include "framework/IniFile.h"
#include "platform/Paths.h"
#include "tests/support/SettingsText.h"
#include "tests/support/TempFolder.h"

using namespace framework;

namespace {

class IniFileTest : public ::testing::Test {
  protected:
    IniFileTest() { EXPECT_FALSE(dir.empty()) << "no temporary folder"; }
    std::string Contents() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string Lines(const std::string& text) { return testing_support::Lines(text); }

    testing_support::TempFolder temp{"tovanek-ini"};
    std::string dir = temp.Path();
    std::string path = platform::JoinPath(dir, "main.ini");
};

TEST_F(IniFileTest, WritesAtOnceAndReadsBack) {
    // A value whose last character ends in the byte 0x5C in code page 932 (ソ), which is
    // the form the file holds on a Japanese Windows.
    const std::string folder = platform::JoinPath("音楽", "ソ");
    TIniFile ini(path);
    ini.WriteInteger("MAIN", "FORM_LEFT", -5);
    ini.WriteString("MAIN", "SAVEDIR", folder);
    EXPECT_EQ(
        Contents(),
        Lines("[MAIN]\nFORM_LEFT=-5\nSAVEDIR=" + testing_support::StoredBytes(folder) + "\n"));
    EXPECT_EQ(TIniFile(path).ReadInteger("MAIN", "FORM_LEFT", 0), -5);
    EXPECT_EQ(TIniFile(path).ReadString("MAIN", "SAVEDIR", ""), folder);
}

TEST_F(IniFileTest, UnreadableIntegersGiveTheDefault) {
    std::ofstream(path, std::ios::binary) << Lines("[MAIN]\nEMPTY=\nWORD=abc\nHEX=0x80\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("MAIN", "EMPTY", 128), 128);
    EXPECT_EQ(ini.ReadInteger("MAIN", "WORD", 128), 128);
    EXPECT_EQ(ini.ReadInteger("MAIN", "MISSING", 7), 7);
    EXPECT_EQ(ini.ReadInteger("MAIN", "HEX", 0), 128);
}

TEST_F(IniFileTest, FailedWriteRaisesWithThePath) {
    // A folder in place of the file cannot be written, whoever runs the test.
    std::filesystem::create_directory(path);
    TIniFile ini(path);
    try {
        ini.WriteInteger("MAIN", "FORM_LEFT", 1);
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(std::string(e.what()), path + " に書き込めません");
    }
}

}  // namespace
