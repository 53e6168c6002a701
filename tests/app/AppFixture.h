#pragma once
// A main window over the headless renderer, a settings file in a temporary folder, and
// the two batches replaced by recorders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/SettingsFile.h"
#include "app/UMain.h"
#include "platform/Paths.h"
#include "tests/framework/TestApp.h"
#include "tests/support/SettingsText.h"
#include "tests/support/TempFolder.h"

namespace testing_support {

struct BatchRecorder {
    std::vector<std::string> calls;
    std::function<void()> duringWav;  // runs inside the WAV batch
};

class TestFmMain : public app::TFmMain {
  public:
    explicit TestFmMain(BatchRecorder* recorder)
        : TFmMain(Options{.designTimeEncoder = true}), recorder_(recorder) {}
    void EncodeWavList() override {
        recorder_->calls.push_back("wav " + std::to_string(app::WavFileList->size()));
        if (recorder_->duringWav) recorder_->duringWav();
    }
    void DecodeMp3List() override {
        recorder_->calls.push_back("mp3 " + std::to_string(app::Mp3FileList->size()));
    }

  private:
    BatchRecorder* recorder_;
};

class AppTest : public HeadlessAppTest {
  protected:
    AppTest() {
        EXPECT_FALSE(dir.empty()) << "no temporary folder";
        app::SetSettingsPathForTesting(iniPath);
        app::ResetUnitState();
    }
    ~AppTest() override { app::SetSettingsPathForTesting(std::nullopt); }

    // `name` inside the temporary folder.
    std::string In(const std::string& name) const { return platform::JoinPath(dir, name); }

    // Creates the main window as the entry point does, with these arguments.
    TestFmMain* Start(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), "tovanek");
        app.SetArguments(arguments);
        return app.CreateForm<TestFmMain>(&batches);
    }
    // Writes the settings file as the system keeps it (on Windows: in the ANSI code page).
    void WriteIni(const std::string& body) const {
        std::ofstream(iniPath, std::ios::binary) << "[MAIN]\n"
                                                 << testing_support::StoredBytes(body);
    }
    // The settings file's bytes as they are.
    std::string RawIni() const {
        std::ifstream in(iniPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The settings file with its line breaks as "\n" (the system's INI functions end
    // lines with CR LF on Windows).
    std::string Ini() const {
        std::string text = RawIni();
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
        }
        return out;
    }
    static std::string Lines(const std::string& text) { return testing_support::Lines(text); }
    // Whether a quit request waits in the queue (taken out, with everything else).
    bool QuitRequested() {
        bool quit = false;
        platform::Msg msg;
        while (platform::PeekMessage(msg, true)) quit = quit || msg.message == platform::WM_QUIT;
        return quit;
    }

    TempFolder temp_{"tovanek-app"};
    std::string dir = temp_.Path();
    std::string iniPath = platform::JoinPath(dir, "main.ini");
    BatchRecorder batches;
};

}  // namespace testing_support
