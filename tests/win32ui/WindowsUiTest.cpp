// The Windows program seen from outside, as a user sees it: Tovanek.exe is started from
// a folder of its own, and its windows are read back and driven through Win32 only
// (FindWindow, EnumChildWindows, GetWindowTextW, GetWindowRect, GetClientRect, posted
// keys and clicks). Run by run-ui-tests.sh under Wine in a virtual X display, which
// also takes the screenshots this program asks for (TOVANEK_UI_SHOTS), in a Japanese
// and in an English prefix: the texts read back are the same Japanese in both.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainLayout.h"
#include "app/UDialog.h"
#include "app/UMain.h"
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/Layout.h"
#include "framework/Types.h"

#include "framework/win32/Win32Views.h"
// (after the renderer's view of <windows.h>)
#include <objidl.h>
#include <shlobj.h>

namespace {

using framework::ControlSpec;
using framework::ControlType;
using namespace std::chrono_literals;

using framework::win32::Narrow;
using framework::win32::Wide;

// The window's text, in UTF-8.
std::string Text(HWND w) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(w, buffer, 1024);
    return Narrow(buffer);
}

std::string ClassOf(HWND w) {
    char buffer[256] = {};
    GetClassNameA(w, buffer, sizeof buffer);
    return buffer;
}

// The window's rectangle in its parent's client area.
RECT RectInParent(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string Folder(const std::string& path) {
    return path.substr(0, path.find_last_of('\\'));
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(Wide(path)), std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// One second of a 440 Hz tone, 44.1 kHz, 16-bit stereo.
std::string ToneWav() {
    const std::uint32_t frames = 44100;
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(8000.0 * ((i * 440 / 100) % 441 < 220 ? 1 : -1));
        for (int ch = 0; ch < 2; ++ch) {
            data += static_cast<char>(v & 0xFF);
            data += static_cast<char>((v >> 8) & 0xFF);
        }
    }
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    return "RIFF" + u32(36 + static_cast<std::uint32_t>(data.size())) + "WAVEfmt " + u32(16) +
           u16(1) + u16(2) + u32(44100) + u32(44100 * 4) + u16(4) + u16(16) + "data" +
           u32(static_cast<std::uint32_t>(data.size())) + data;
}

// Asks the runner for a screenshot of the whole screen and waits until it is taken.
void Screenshot(const std::string& name) {
    const char* folder = std::getenv("TOVANEK_UI_SHOTS");
    if (!folder || !*folder) return;
    const std::string base = std::string(folder) + "\\" + name;
    Sleep(300);  // let the last paint reach the screen
    WriteBytes(base + ".req", name);
    EXPECT_TRUE(WaitFor([&] { return Exists(base + ".png"); }, 30s)) << name;
}

// A key pressed and released in a window of another process.
void PostKey(HWND target, UINT vk) {
    const UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    PostMessageA(target, WM_KEYDOWN, vk, 1 | (scan << 16));
    PostMessageA(target, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
}

class WindowsUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        const std::string bin = Folder(Narrow(exe));
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir = Narrow(temp) + "tovanek-ui-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryW(Wide(dir).c_str(), nullptr);
        for (const char* f : {"Tovanek.exe", "GOGO.DLL", "VBMP3.DLL", "help.chm"}) {
            ASSERT_TRUE(
                CopyFileW(Wide(bin + "\\" + f).c_str(), Wide(dir + "\\" + f).c_str(), FALSE))
                << f;
        }
        WriteIni("[MAIN]\r\nTITLE=Tovanek\r\nVERSION=1.0\r\n");
    }
    void TearDown() override {
        if (process) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
        // The folder and what the runs made in it.
        const std::wstring folder = Wide(dir);
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::string Ini() const { return dir + "\\main.ini"; }
    void WriteIni(const std::string& bytes) const { WriteBytes(Ini(), bytes); }

    // Starts the program of the test's folder (or `program`), with these arguments, as
    // the shell starts it: the command line in UTF-16.
    void Start(const std::vector<std::string>& args = {}, std::string program = "") {
        if (program.empty()) program = dir + "\\Tovanek.exe";
        std::string cmd = "\"" + program + "\"";
        for (const auto& a : args) cmd += " \"" + a + "\"";
        std::wstring line = Wide(cmd);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   Wide(dir).c_str(), &si, &pi));
        CloseHandle(pi.hThread);
        process = pi.hProcess;
        pid = pi.dwProcessId;
        thread = pi.dwThreadId;
    }

    // The visible top-level window of the program with this class (and caption).
    struct Search {
        DWORD pid;
        const char* cls;
        std::string caption;
        HWND found = nullptr;
    };
    static BOOL CALLBACK Matches(HWND w, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner != s->pid || !IsWindowVisible(w) || ClassOf(w) != s->cls) return TRUE;
        if (!s->caption.empty() && Text(w) != s->caption) return TRUE;
        s->found = w;
        return FALSE;
    }
    HWND FindTop(const char* cls, const std::string& caption = "") const {
        Search s{pid, cls, caption};
        EnumWindows(&WindowsUiTest::Matches, reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    HWND WaitTop(const char* cls, const std::string& caption = "") const {
        HWND w = nullptr;
        WaitFor([&] { return (w = FindTop(cls, caption)) != nullptr; });
        return w;
    }
    bool WaitExit(std::chrono::milliseconds limit = 60s) {
        if (WaitForSingleObject(process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
            return false;
        }
        CloseHandle(process);
        process = nullptr;
        return true;
    }

    // A key pressed in the window that has the keyboard in the program's thread.
    void Key(UINT vk) const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(thread, &info);
        HWND target = info.hwndFocus ? info.hwndFocus : info.hwndActive;
        ASSERT_NE(target, nullptr);
        PostKey(target, vk);
    }
    // The same for a message box of another thread of ours: the box's own focus.
    void KeyTo(HWND box, UINT vk) const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info);
        HWND target =
            info.hwndFocus && GetAncestor(info.hwndFocus, GA_ROOT) == box ? info.hwndFocus : box;
        PostKey(target, vk);
    }

    std::string dir;
    HANDLE process = nullptr;
    DWORD pid = 0;
    DWORD thread = 0;
};

struct Child {
    HWND hwnd;
    std::string cls;
    std::string text;
};

std::vector<Child> ChildrenOf(HWND parent) {
    std::vector<Child> out;
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        out.push_back({w, ClassOf(w), Text(w)});
    }
    return out;
}

std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    return text;
}

const char* ClassFor(ControlType t) {
    switch (t) {
        case ControlType::Label:
        case ControlType::Image:
            return "Static";
        case ControlType::Button:
        case ControlType::BitBtn:
        case ControlType::CheckBox:
        case ControlType::RadioButton:
            return "Button";
        case ControlType::Edit:
            return "Edit";
        case ControlType::ComboBox:
        case ControlType::DriveComboBox:
            return "ComboBox";
        case ControlType::ProgressBar:
            return "msctls_progress32";
        case ControlType::GroupBox:
        case ControlType::Panel:
        case ControlType::TabSheet:
            return "TovanekBox";
        case ControlType::PageControl:
            return "SysTabControl32";
        case ControlType::DirectoryListBox:
            return "SysTreeView32";
    }
    return "";
}

bool CaptionShown(ControlType t) {
    return t != ControlType::Edit && t != ControlType::ComboBox &&
           t != ControlType::DriveComboBox && t != ControlType::Image && t != ControlType::Panel &&
           t != ControlType::PageControl && t != ControlType::ProgressBar &&
           t != ControlType::DirectoryListBox;
}

// Finds the window of every control of a layout, child by child from the form down, and
// checks where it is: exactly the layout's rectangle in its parent's client area (an
// auto-sized label: its anchored edge and at least the layout's width; a tab sheet:
// inside its page control). Returns the windows by control name.
std::map<std::string, HWND> CheckLayout(HWND form, const framework::FormSpec& layout,
                                        const std::vector<std::string>& skip) {
    std::map<std::string, HWND> windows;
    std::map<std::string, const ControlSpec*> specs;
    for (const ControlSpec& c : layout.controls) specs[c.name] = &c;
    for (const ControlSpec& c : layout.controls) {
        if (std::find(skip.begin(), skip.end(), c.name) != skip.end()) continue;
        HWND parent = form;
        if (!c.parent.empty()) {
            const ControlSpec& p = *specs[c.parent];
            // A tab sheet lies over its page control, in the same parent.
            parent = windows[p.type == ControlType::PageControl ? p.parent : c.parent];
            if (p.type == ControlType::PageControl && p.parent.empty()) parent = form;
            if (!parent) parent = form;
        }
        const std::string caption = (c.caption);
        const RECT want{c.left, c.top, c.left + c.width, c.top + c.height};
        HWND found = nullptr;
        for (const Child& k : ChildrenOf(parent)) {
            if (k.cls != ClassFor(c.type)) continue;
            if (std::any_of(windows.begin(), windows.end(),
                            [&](const auto& e) { return e.second == k.hwnd; })) {
                continue;
            }
            if (CaptionShown(c.type) && c.type != ControlType::Label) {
                if (k.text == caption) found = k.hwnd;
            } else if (c.type == ControlType::Label) {
                // A wrapping label shows its lines broken where its blanks were.
                const RECT r = RectInParent(k.hwnd);
                if (WithoutBlanks(k.text) == WithoutBlanks(caption) && r.top == want.top) {
                    found = k.hwnd;
                }
            } else {
                const RECT r = RectInParent(k.hwnd);
                if (c.type == ControlType::TabSheet || (r.left == want.left && r.top == want.top)) {
                    found = k.hwnd;
                }
            }
            if (found) break;
        }
        EXPECT_NE(found, nullptr) << c.name << " not found";
        if (!found) continue;
        windows[c.name] = found;
        const RECT r = RectInParent(found);
        if (c.type == ControlType::TabSheet) {
            RECT page = RectInParent(windows[c.parent]);
            EXPECT_TRUE(r.left >= page.left && r.top > page.top && r.right <= page.right &&
                        r.bottom <= page.bottom)
                << c.name;
        } else if (c.type == ControlType::Label && (c.autoSize || !c.wordWrap)) {
            // A label grows to its text where this font needs more room than the layout's.
            EXPECT_EQ(r.top, want.top) << c.name;
            EXPECT_GE(r.bottom - r.top, c.height) << c.name;
            if (c.alignment == framework::taRightJustify) {
                EXPECT_EQ(r.right, want.right) << c.name;
            } else {
                EXPECT_EQ(r.left, want.left) << c.name;
            }
            EXPECT_GE(r.right - r.left, c.width) << c.name;
        } else if (c.type == ControlType::ComboBox || c.type == ControlType::DriveComboBox) {
            // A closed combo box is as high as its font needs to show an item whole: the
            // layout's height, or more with a font taller than the layout's.
            EXPECT_EQ(r.left, want.left) << c.name;
            EXPECT_EQ(r.top, want.top) << c.name;
            EXPECT_EQ(r.right - r.left, c.width) << c.name;
            EXPECT_GE(r.bottom - r.top, c.height) << c.name;
            EXPECT_LE(r.bottom - r.top, c.height + 4) << c.name;
        } else {
            EXPECT_EQ(r.left, want.left) << c.name;
            EXPECT_EQ(r.top, want.top) << c.name;
            EXPECT_EQ(r.right - r.left, c.width) << c.name;
            EXPECT_EQ(r.bottom - r.top, c.height) << c.name;
        }
    }
    return windows;
}

TEST_F(WindowsUiTest, SettingsWindowIsTheLayoutAndItsPagesSwitch) {
    Start();
    HWND form = WaitTop("TovanekForm", "Tovanek");
    ASSERT_NE(form, nullptr);
    RECT client, outer;
    GetClientRect(form, &client);
    GetWindowRect(form, &outer);
    EXPECT_EQ(client.right, 329);
    EXPECT_EQ(client.bottom, 312);
    const LONG style = GetWindowLongA(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    RECT frame{0, 0, 329, 312};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(style), FALSE,
                       static_cast<DWORD>(GetWindowLongA(form, GWL_EXSTYLE)));
    EXPECT_EQ(outer.right - outer.left, frame.right - frame.left);
    EXPECT_EQ(outer.bottom - outer.top, frame.bottom - frame.top);
    std::printf("outer size %ld x %ld\n", outer.right - outer.left, outer.bottom - outer.top);

    auto w = CheckLayout(form, app::FmMainLayout(), {"lbl_filename2", "prog_main", "lbl_track"});
    // The batch view's controls are not on screen, the first page is.
    EXPECT_TRUE(IsWindowVisible(w["rdo_onaji"]));
    EXPECT_FALSE(IsWindowVisible(w["BitBtn4"]));
    EXPECT_TRUE(SendMessageA(w["BitBtn1"], WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    Screenshot("settings-page1");

    // The right arrow on the tabs shows the second page.
    PostKey(w["page_ctl"], VK_RIGHT);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(w["BitBtn4"]) != FALSE; }));
    EXPECT_FALSE(IsWindowVisible(w["rdo_onaji"]));
    Screenshot("settings-page2");
}

TEST_F(WindowsUiTest, EnterSavesTheSevenKeysAndEscapeOnlyThePosition) {
    struct Case {
        UINT key;
        bool everything;
    };
    for (const Case& k : {Case{VK_RETURN, true}, Case{VK_ESCAPE, false}}) {
        WriteIni("[MAIN]\r\nTITLE=Tovanek\r\nVERSION=1.0\r\n");
        Start();
        HWND form = WaitTop("TovanekForm", "Tovanek");
        ASSERT_NE(form, nullptr);
        // Somewhere else than the centre, to see the position saved.
        SetWindowPos(form, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Sleep(300);
        RECT r;
        GetWindowRect(form, &r);
        std::string folder;
        for (const Child& c : ChildrenOf(form)) {
            for (const Child& g : ChildrenOf(c.hwnd)) {
                for (const Child& e : ChildrenOf(g.hwnd)) {
                    if (e.cls == "Edit") folder = e.text;
                }
            }
        }
        Key(k.key);
        ASSERT_TRUE(WaitExit());
        std::string want =
            "[MAIN]\r\nTITLE=Tovanek\r\nVERSION=1.0\r\nFORM_LEFT=" + std::to_string(r.left) +
            "\r\nFORM_TOP=" + std::to_string(r.top) + "\r\n";
        if (k.everything) {
            want += "SAVEDIR=" + folder +
                    "\r\nONAJI=0\r\nMOTODEL=0\r\nBITRATE=128\r\n"
                    "ENCODETYPE=2\r\n";
        }
        EXPECT_EQ(ReadBytes(Ini()), want) << k.key;
    }
}

TEST_F(WindowsUiTest, BatchViewConvertsAndTheOverwriteQuestionTakesItsKeys) {
    // A pause before the encode keeps the batch view up long enough to be seen.
    WriteIni("[MAIN]\r\nONAJI=1\r\nSLEEP=1500\r\nWAIT=100\r\n");
    const std::string wav = dir + "\\a.wav", mp3 = dir + "\\a.mp3";
    WriteBytes(wav, ToneWav());
    Start({wav});
    HWND form = WaitTop("TovanekForm", "Tovanek");
    ASSERT_NE(form, nullptr);
    RECT client;
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 263);
    EXPECT_EQ(client.bottom, 65);
    // The batch view: the file name, the progress bar and the counter where the layout
    // puts them; the settings page is not on screen.
    HWND bar = FindWindowExA(form, nullptr, "msctls_progress32", nullptr);
    ASSERT_NE(bar, nullptr);
    const RECT barRect = RectInParent(bar);
    EXPECT_EQ(barRect.left, 18);
    EXPECT_EQ(barRect.top, 28);
    EXPECT_EQ(barRect.right - barRect.left, 225);
    EXPECT_EQ(barRect.bottom - barRect.top, 16);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_FALSE(IsWindowVisible(FindWindowExA(form, nullptr, "SysTabControl32", nullptr)));
    EXPECT_TRUE(WaitFor([&] {
        bool name = false, counter = false;
        for (const Child& c : ChildrenOf(form)) {
            const bool shown = c.cls == "Static" && IsWindowVisible(c.hwnd);
            name = name || (shown && c.text == "a.wav");
            counter = counter || (shown && c.text == "1 / 1");
        }
        return name && counter;
    }));
    Screenshot("batch-view");
    ASSERT_TRUE(WaitExit());
    const std::string encoded = ReadBytes(mp3);
    ASSERT_GT(encoded.size(), 1000u);

    // b.mp3 decodes to b.wav; a.mp3 is there already, so the encode asks first.
    WriteIni("[MAIN]\r\nONAJI=1\r\nSLEEP=100\r\nWAIT=100\r\n");
    const std::string src = dir + "\\b.mp3", out = dir + "\\b.wav";
    WriteBytes(src, encoded);
    struct Case {
        UINT key;
        bool mp3Replaced;  // a.mp3 encoded afresh
        bool wavMade;      // b.mp3 decoded
    };
    for (const Case& k :
         {Case{'Y', true, true}, Case{'N', false, true}, Case{VK_ESCAPE, false, true}}) {
        WriteBytes(mp3, "stale");
        DeleteFileW(Wide(out).c_str());
        Start({wav, src});
        HWND box = WaitTop("#32770", ("確認"));
        ASSERT_NE(box, nullptr) << k.key;
        std::string text;
        for (const Child& c : ChildrenOf(box)) {
            if (c.cls == "Static" && !c.text.empty()) text = c.text;
        }
        EXPECT_EQ(text, mp3 + (" はすでに存在します。上書きしますか？"));
        if (k.key == 'Y') Screenshot("overwrite-question");
        // The main window takes no input while the question is up.
        EXPECT_FALSE(IsWindowEnabled(FindTop("TovanekForm")));
        KeyTo(box, k.key);
        ASSERT_TRUE(WaitExit()) << k.key;
        EXPECT_EQ(ReadBytes(mp3) != "stale", k.mp3Replaced) << k.key;
        EXPECT_EQ(Exists(out), k.wavMade) << k.key;
        if (Exists(out)) {
            EXPECT_EQ(ReadBytes(out).substr(0, 4), "RIFF");
        }
    }
}

// A name of any script arrives whole (its MP3 is made under it), and a long one stays
// inside the progress window: its middle gives way to an ellipsis so that its start and
// its end (the extension) stay in sight.
TEST_F(WindowsUiTest, ALongNameOfAnyScriptStaysInsideTheBatchView) {
    WriteIni("[MAIN]\r\nONAJI=1\r\nSLEEP=2500\r\nWAIT=100\r\n");
    const std::string name =
        "한국어 😀 とても長い名前の録音ファイル 2026年12月13日 スタジオ ライブ 最終テイク.wav";
    const std::string wav = dir + "\\" + name;
    WriteBytes(wav, ToneWav());
    Start({wav});
    HWND form = WaitTop("TovanekForm", "Tovanek");
    ASSERT_NE(form, nullptr);
    // The name, its middle given way to an ellipsis: its start and its end as they are.
    const std::string ellipsis = "\u2026";
    HWND label = nullptr;
    std::string shown;
    EXPECT_TRUE(WaitFor([&] {
        for (const Child& c : ChildrenOf(form)) {
            if (c.cls == "Static" && IsWindowVisible(c.hwnd) &&
                c.text.find(ellipsis) != std::string::npos) {
                label = c.hwnd;
                shown = c.text;
            }
        }
        return label != nullptr;
    })) << "no label with an ellipsis";
    ASSERT_NE(label, nullptr);
    const std::string head = shown.substr(0, shown.find(ellipsis));
    const std::string tail = shown.substr(shown.find(ellipsis) + ellipsis.size());
    EXPECT_EQ(name.rfind(head, 0), 0u) << shown;
    EXPECT_TRUE(name.ends_with(tail)) << shown;
    EXPECT_TRUE(tail.ends_with(".wav")) << shown;
    EXPECT_GE(head.size(), 3u) << shown;
    RECT client;
    GetClientRect(form, &client);
    const RECT r = RectInParent(label);
    EXPECT_EQ(r.left, 18);
    EXPECT_LE(r.right, client.right) << "the label passes the window's edge";
    Screenshot("batch-view-long-name");
    ASSERT_TRUE(WaitExit());
    EXPECT_GT(ReadBytes(dir + "\\" + name.substr(0, name.size() - 4) + ".mp3").size(), 1000u);
}

// Starts the settings window and shows its second page; returns the windows of the layout.
std::map<std::string, HWND> SecondPage(HWND form) {
    auto w = CheckLayout(form, app::FmMainLayout(), {"lbl_filename2", "prog_main", "lbl_track"});
    PostKey(w["page_ctl"], VK_RIGHT);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(w["BitBtn4"]) != FALSE; }));
    return w;
}

std::string LinkTarget(const std::string& link) {
    std::string target;
    CoInitialize(nullptr);
    IShellLinkW* shell = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shell)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            if (SUCCEEDED(file->Load(Wide(link).c_str(), STGM_READ))) {
                wchar_t path[MAX_PATH] = {};
                if (SUCCEEDED(shell->GetPath(path, MAX_PATH, nullptr, 0))) target = Narrow(path);
            }
            file->Release();
        }
        shell->Release();
    }
    CoUninitialize();
    return target;
}

std::string SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE)) return {};
    return Narrow(path);
}

bool SamePath(const std::string& a, const std::string& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Wide(a).c_str(), -1,
                          Wide(b).c_str(), -1) == CSTR_EQUAL;
}

// Clicks both shortcut buttons of the settings window of `program` and checks the links
// they make on the desktop and in the Send To folder; removes them again.
void CheckShortcutButtons(HWND form, const std::string& program) {
    const std::string links[] = {SpecialFolder(CSIDL_DESKTOPDIRECTORY) + "\\Tovanek.lnk",
                                 SpecialFolder(CSIDL_SENDTO) + "\\Tovanek.lnk"};
    for (const auto& link : links) DeleteFileW(Wide(link).c_str());
    auto w = SecondPage(form);
    for (const char* button : {"btn_sendto", "BitBtn3"}) PostMessageA(w[button], BM_CLICK, 0, 0);
    for (const auto& link : links) {
        EXPECT_TRUE(WaitFor([&] { return Exists(link); })) << link;
        EXPECT_TRUE(SamePath(LinkTarget(link), program)) << LinkTarget(link);
        DeleteFileW(Wide(link).c_str());
    }
}

TEST_F(WindowsUiTest, BothShortcutButtonsMakeLinksToTheProgram) {
    Start();
    HWND form = WaitTop("TovanekForm", "Tovanek");
    ASSERT_NE(form, nullptr);
    CheckShortcutButtons(form, dir + "\\Tovanek.exe");
    EXPECT_FALSE(Exists(dir + "\\Tovanek.lnk"));  // the temporary link is gone
}

// The program installed where its user cannot write (TOVANEK_UI_INSTALLED names the
// folder; run by tests/win32/installed_test.sh as such a user): the shortcut buttons
// work, and the settings go to the user's own folder, never beside the program.
TEST_F(WindowsUiTest, InstalledWhereTheUserCannotWrite) {
    const char* installed = std::getenv("TOVANEK_UI_INSTALLED");
    if (!installed || !*installed) GTEST_SKIP() << "no installed program named";
    const std::string program = std::string(installed) + "\\Tovanek.exe";
    const std::string perUser = SpecialFolder(CSIDL_APPDATA) + "\\Tovanek\\main.ini";
    DeleteFileW(Wide(perUser).c_str());
    Start({}, program);
    HWND form = WaitTop("TovanekForm", "Tovanek");
    ASSERT_NE(form, nullptr);
    CheckShortcutButtons(form, program);
    Key(VK_RETURN);  // OK saves every setting
    ASSERT_TRUE(WaitExit());
    const std::string saved = ReadBytes(perUser);
    EXPECT_NE(saved.find("BITRATE=128"), std::string::npos) << perUser << ": " << saved;
    EXPECT_FALSE(Exists(std::string(installed) + "\\Tovanek.lnk"));
    EXPECT_EQ(ReadBytes(std::string(installed) + "\\main.ini").find("BITRATE"), std::string::npos);
}

TEST_F(WindowsUiTest, AboutBoxReadsTitleAndVersionAtEachShowingAndIsCentred) {
    Start();
    HWND form = WaitTop("TovanekForm", "Tovanek");
    ASSERT_NE(form, nullptr);
    auto w = SecondPage(form);
    const std::string caption = ("バージョン情報");
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    struct Showing {
        const char* title;
        const char* version;
    };
    bool first = true;
    for (const Showing& s : {Showing{"Tovanek", "1.0"}, Showing{"Tovanek Pro", "2.5"}}) {
        WritePrivateProfileStringA("MAIN", "TITLE", s.title, Ini().c_str());
        WritePrivateProfileStringA("MAIN", "VERSION", s.version, Ini().c_str());
        if (first) {
            PostMessageA(w["btn_ver"], BM_CLICK, 0, 0);
        } else {
            // Alt+V, the button's mnemonic.
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            GetGUIThreadInfo(thread, &info);
            const UINT scan = MapVirtualKeyA('V', MAPVK_VK_TO_VSC);
            PostMessageA(info.hwndFocus ? info.hwndFocus : form, WM_SYSKEYDOWN, 'V',
                         1 | (scan << 16) | (1u << 29));
        }
        HWND box = WaitTop("TovanekForm", caption);
        ASSERT_NE(box, nullptr);
        RECT client, r;
        GetClientRect(box, &client);
        EXPECT_EQ(client.right, 569);
        EXPECT_EQ(client.bottom, 223);
        // Centred by the form's own outer size (its client area and the frame the form
        // counts with), which this system's frame may differ from by a pixel or two.
        GetWindowRect(box, &r);
        EXPECT_EQ(r.left, screenW / 2 - (569 + framework::TForm::kFrameWidth) / 2);
        EXPECT_EQ(r.top, screenH / 2 - (223 + framework::TForm::kFrameHeight) / 2);
        // The captions filled in at run time are checked below.
        auto about =
            CheckLayout(box, app::FmDlgLayout(), {"ProductName", "Version", "Label1", "Label2"});
        HWND panel = about["Panel1"];
        bool title = false, version = false;
        for (const Child& c : ChildrenOf(panel)) {
            title = title || c.text == s.title;
            version = version || c.text == std::string("Version ") + s.version;
        }
        EXPECT_TRUE(title && version) << s.title;
        EXPECT_FALSE(IsWindowEnabled(form));
        if (first) {
            Screenshot("about-box");
            // Moved away, it comes back centred the next time.
            SetWindowPos(box, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            Sleep(200);
        }
        first = false;
        Key(VK_RETURN);
        EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(box); }));
    }
    EXPECT_TRUE(IsWindowEnabled(form));
}

// The empty save-folder box shows its hint greyed inside it, as the edit's cue banner.
// Read in this process: the message carries a pointer that no system copies between
// processes.
TEST(Win32RendererInProcess, AnEmptyEditShowsItsTextHint) {
    framework::win32::Win32Renderer renderer;
    framework::TApplication application(renderer);
    framework::TForm form("F");
    form.SetClientSize(300, 60);
    auto* edit = form.CreateControl<framework::TEdit>("e");
    edit->SetBounds(8, 8, 280, 21);
    edit->SetTextHint(app::kHintEmptySaveFolder);
    form.AfterConstruction();  // as TApplication::CreateForm does: the windows are made
    form.Show();
    HWND window = renderer.WindowOf(*edit);
    ASSERT_NE(window, nullptr);
    wchar_t hint[256] = {};
    EXPECT_TRUE(SendMessageW(window, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(hint), 256));
    EXPECT_EQ(Narrow(hint), app::kHintEmptySaveFolder);
    form.Hide();
}

}  // namespace
