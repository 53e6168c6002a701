/*
 * Tests ConsoleRenderer by wiring three pipes in as its input, output and messages streams, then
 * driving a BatchForm through a TApplication and reading back what the renderer wrote. The flags
 * given to Start choose between terminal behaviour and plain behaviour. On a terminal, one status
 * line per file is redrawn in place; without one, each file gets a single line. For dialogs,
 * answers are read from the input or chosen automatically. A requested stop changes how prompts
 * are answered. TearDown destroys the application before the renderer it was built on, drains the
 * platform message queue and resets the stop signals.
 */
#include "framework/console/ConsoleRenderer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "framework/Application.h"
#include "framework/Button.h"
#include "framework/Form.h"
#include "framework/Label.h"
#include "framework/ProgressBar.h"
#include "framework/StopSignals.h"
#include "framework/console/ConsoleRendererFactory.h"
#include "platform/Messages.h"

namespace framework::console {
namespace {

// One end written by the renderer (or by the test for the input), the other read.
struct Pipe {
    // A value of -1 marks a closed end, so the destructor skips it and CloseWrite's close is not
    // repeated.
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
        ::fcntl(read, F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    // The read end is non-blocking, so an empty pipe makes read fail instead of waiting; Take
    // therefore returns exactly what was written so far, or "" if nothing was.
    std::string Take() {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(read, buffer, sizeof buffer)) > 0) text.append(buffer, n);
        return text;
    }
    void Put(const std::string& text) {
        ASSERT_EQ(::write(write, text.data(), text.size()), ssize_t(text.size()));
    }
    // Closing the only write end lets a blocking reader see end of input once the data is
    // consumed.
    void CloseWrite() {
        ::close(write);
        write = -1;
    }
};

// A batch view as the program lays it out: the file name on the left, the bar below it,
// the counter at the right.
class BatchForm : public TForm {
  public:
    // The captions are placeholders of the layout; the first test checks they are never drawn. The
    // hidden button is made visible only in the test of a window that needs input.
    BatchForm() : TForm("FmTest") {
        name = CreateControl<TLabel>("lbl_filename2");
        name->SetBounds(18, 11, 77, 12);
        name->SetCaption("ファイル名・・・・");
        bar = CreateControl<TProgressBar>("prog_main");
        bar->SetBounds(18, 28, 225, 16);
        track = CreateControl<TLabel>("lbl_track");
        track->SetBounds(197, 49, 46, 12);
        track->SetCaption("NN / NN");
        ok = CreateControl<TButton>("BitBtn1");
        ok->SetVisible(false);
    }
    void Set(const std::string& counter, const std::string& file) {
        track->SetCaption(counter);
        name->SetCaption(file);
    }
    TLabel* name;
    TProgressBar* bar;
    TLabel* track;
    TButton* ok;
};

class ConsoleRendererTest : public ::testing::Test {
  protected:
    // Columns is fixed at 80 so that line fitting gives the same text on any host.
    void Start(bool inputTerminal, bool outputTerminal) {
        ConsoleStreams streams;
        streams.input = input.read;
        streams.output = output.write;
        streams.messages = messages.write;
        streams.inputIsTerminal = inputTerminal;
        streams.outputIsTerminal = outputTerminal;
        streams.columns = 80;
        // Reads from the input must block like a terminal's.
        ::fcntl(input.read, F_SETFL, 0);
        renderer = std::make_unique<ConsoleRenderer>(streams);
        app = std::make_unique<TApplication>(*renderer);
        form = app->CreateForm<BatchForm>();
    }
    void TearDown() override {
        app.reset();
        renderer.reset();
        platform::Msg m;
        while (platform::PeekMessage(m, true)) {
        }
        ResetStopSignals();
    }

    Pipe input, output, messages;
    std::unique_ptr<ConsoleRenderer> renderer;
    std::unique_ptr<TApplication> app;
    BatchForm* form = nullptr;
};

// On a terminal each update starts with \r and ends with \x1b[K, which clears the rest of the old
// line. The bar has 20 cells, so 50% gives 10 '#'.
TEST_F(ConsoleRendererTest, TerminalRedrawsOneLinePerFileInPlace) {
    Start(false, true);
    form->Show();
    form->Repaint();
    EXPECT_EQ(output.Take(), "") << "the layout's placeholders are never drawn";

    form->Set("1 / 2", "a.wav");
    form->bar->SetPosition(0);
    app->ProcessMessages();
    EXPECT_EQ(output.Take(), "\r1 / 2  a.wav  [--------------------]   0%\x1b[K");
    form->bar->SetPosition(50);
    app->ProcessMessages();
    // This call changes nothing, so the captured output holds the 50% line only once.
    app->ProcessMessages();  // nothing changed: nothing drawn
    form->bar->SetPosition(100);
    app->ProcessMessages();
    EXPECT_EQ(output.Take(),
              "\r1 / 2  a.wav  [##########----------]  50%\x1b[K"
              "\r1 / 2  a.wav  [####################] 100%\x1b[K");

    form->Set("2 / 2", "b.wav");
    form->bar->SetPosition(10);
    app->ProcessMessages();
    // A new counter first ends the previous file's line with \n, so finished files stay on screen.
    EXPECT_EQ(output.Take(), "\n\r2 / 2  b.wav  [##------------------]  10%\x1b[K");
    form->Hide();
    // Hiding the form ends the open status line.
    EXPECT_EQ(output.Take(), "\n");
}

// Several files at once: the line names every running file after the counter, and goes
// back to the labels when the detail is taken back.
TEST_F(ConsoleRendererTest, TerminalNamesEveryRunningFileWhenToldSo) {
    Start(false, true);
    form->Show();
    form->Set("1 / 3", "a.wav");
    form->bar->SetPosition(20);
    app->ProcessMessages();
    // The detail replaces the file label in the line, and its escape byte is shown as \e.
    form->SetStatusDetail("a.wav, b\x1b.wav");
    app->ProcessMessages();
    form->SetStatusDetail("");
    app->ProcessMessages();
    EXPECT_EQ(output.Take(),
              "\r1 / 3  a.wav  [####----------------]  20%\x1b[K"
              "\r1 / 3  a.wav, b\\e.wav  [####----------------]  20%\x1b[K"
              "\r1 / 3  a.wav  [####----------------]  20%\x1b[K");
}

// Without a terminal, each file is printed once when its counter changes, and progress changes
// print nothing.
TEST_F(ConsoleRendererTest, PlainOutputPrintsOneLinePerFileWithoutProgress) {
    Start(false, false);
    form->Show();
    for (int file = 1; file <= 2; ++file) {
        form->Set(std::to_string(file) + " / 2", "曲" + std::to_string(file) + ".wav");
        for (int p = 0; p <= 100; p += 10) {
            form->bar->SetPosition(p);
            app->ProcessMessages();
        }
    }
    form->Hide();
    EXPECT_EQ(output.Take(), "1 / 2  曲1.wav\n2 / 2  曲2.wav\n");
}

// Bit mask 0xF of flags selects the buttons (3: Yes/No/Cancel, otherwise Yes/No). Unknown or empty
// lines and letters without a button are asked again. End of input gives No for 3 and Yes for the
// Yes/No box, the same as the unattended answers in ConsoleTextTest.
TEST_F(ConsoleRendererTest, TypedAnswers) {
    struct Case {
        const char* typed;
        unsigned flags;
        int answer;
        int prompts;  // how often the buttons were offered
    };
    const Case cases[] = {
        {"y\n", 0x23, IDYES, 1},    {"No\n", 0x23, IDNO, 1},
        {"c\n", 0x23, IDCANCEL, 1}, {"maybe\n\nY\n", 0x34, IDYES, 3},
        {"n\n", 0x34, IDNO, 1},     {"", 0x23, IDNO, 1},  // end of input
        {"c\n", 0x34, IDYES, 2},  // no Cancel on a Yes/No box: asked again, then the end
    };
    Start(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets its own pipe, closed after the typed text, so the renderer meets end of
        // input after it.
        Pipe typed;
        ::fcntl(typed.read, F_SETFL, 0);
        typed.Put(c.typed);
        typed.CloseWrite();
        ::dup2(typed.read, input.read);
        EXPECT_EQ(
            renderer->MessageBox("/t/a.mp3 はすでに存在します。上書きしますか？", "確認", c.flags),
            c.answer);
        const std::string shown = messages.Take();
        // rfind at position 0 tests that the shown text starts with the header line.
        EXPECT_EQ(shown.rfind("[確認] /t/a.mp3 はすでに存在します。上書きしますか？\n", 0), 0u)
            << shown;
        const std::string buttons =
            (c.flags & 0xF) == 3 ? "はい(Y)/いいえ(N)/キャンセル(C): " : "はい(Y)/いいえ(N): ";
        int prompts = 0;
        for (auto at = shown.find(buttons); at != std::string::npos;
             at = shown.find(buttons, at + 1))
            ++prompts;
        EXPECT_EQ(prompts, c.prompts) << shown;
    }
}

// Without a terminal the chosen answer and the reason follow the choices on the same line. A box
// without choices (0x30) prints only the header and gives IDOK. ShowMessage uses the application
// title as the header.
TEST_F(ConsoleRendererTest, WithoutATerminalQuestionsTakeTheAnswerThatKeepsFiles) {
    Start(false, false);
    EXPECT_EQ(renderer->MessageBox("/t/a.mp3 はすでに存在します。上書きしますか？", "確認", 0x23),
              IDNO);
    EXPECT_EQ(messages.Take(),
              "[確認] /t/a.mp3 はすでに存在します。上書きしますか？\n"
              "はい(Y)/いいえ(N)/キャンセル(C): いいえ（標準入力が端末ではないため自動で回答）\n");
    EXPECT_EQ(
        renderer->MessageBox("/t/a.wav削除失敗しました。処理を続けますか？", "Error Msg", 0x34),
        IDYES);
    EXPECT_EQ(messages.Take(),
              "[Error Msg] /t/a.wav削除失敗しました。処理を続けますか？\n"
              "はい(Y)/いいえ(N): はい（標準入力が端末ではないため自動で回答）\n");
    EXPECT_EQ(renderer->MessageBox("/t/a.mp3 File Open Error!!", "ErrorMessage", 0x30), IDOK);
    EXPECT_EQ(messages.Take(), "[ErrorMessage] /t/a.mp3 File Open Error!!\n");
    app->SetTitle("Tovanek");
    app->ShowMessage("/t/a.mp3を削除できませんでした。処理を中止します。");
    EXPECT_EQ(messages.Take(), "[Tovanek] /t/a.mp3を削除できませんでした。処理を中止します。\n");
}

// The open status line is ended with \n before the question. The next update then starts with \r
// and no further \n.
TEST_F(ConsoleRendererTest, ADialogEndsTheStatusLineFirst) {
    Start(false, true);
    form->Show();
    form->Set("1 / 1", "a.wav");
    app->ProcessMessages();
    output.Take();
    renderer->MessageBox("q", "確認", 0x23);
    EXPECT_EQ(output.Take(), "\n");
    form->bar->SetPosition(40);
    app->ProcessMessages();
    EXPECT_EQ(output.Take(), "\r1 / 1  a.wav  [########------------]  40%\x1b[K");
}

// A visible button makes the form need input, which a console cannot give, so Run ends the program
// and prints the notice.
TEST_F(ConsoleRendererTest, AWindowThatNeedsInputEndsTheProgramWithTheNotice) {
    Start(true, true);
    SetWindowNotice("The settings window needs a graphical session; settings: /x/main.ini");
    form->ok->SetVisible(true);
    form->Show();
    // A wait with a timeout is the program's own (a batch); it is not the user's turn.
    app->WaitForWork(std::chrono::milliseconds(1));
    EXPECT_EQ(messages.Take(), "");
    const auto start = std::chrono::steady_clock::now();
    app->Run();  // would never return if it waited for a click
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(messages.Take(),
              "The settings window needs a graphical session; settings: /x/main.ini\n");
    SetWindowNotice("");
}

// SIGINT arrives while the prompt blocks on input, so the prompt returns IDCANCEL for 0x23 and
// later questions get IDNO without asking. The stop is announced at the next ProcessMessages and
// only once. SIGTERM then raises the level to Now.
TEST_F(ConsoleRendererTest, AStopEndsAPromptWithTheAnswerThatStopsAndIsAnnounced) {
    InstallStopSignals();
    Start(true, true);
    form->Show();
    // Nobody types: the prompt waits until the stop arrives from another thread.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RaiseStop(SIGINT);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(renderer->MessageBox("/t/a.mp3 はすでに存在します。上書きしますか？", "確認", 0x23),
              IDCANCEL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    stopper.join();
    EXPECT_NE(messages.Take().find("キャンセル（中断のため自動で回答）"), std::string::npos);
    // Later questions are not asked at all.
    EXPECT_EQ(
        renderer->MessageBox("/t/a.wav: 失敗。次のファイルに進みますか？", "ErrorMessage", 0x34),
        IDNO);
    messages.Take();

    app->ProcessMessages();
    EXPECT_NE(messages.Take().find("中断: このファイルの変換が終わったところで止めます"),
              std::string::npos);
    app->ProcessMessages();
    EXPECT_EQ(messages.Take(), "") << "announced once";
    RaiseStop(SIGTERM);
    app->ProcessMessages();
    EXPECT_NE(messages.Take().find("中止"), std::string::npos);
    EXPECT_EQ(RequestedStop(), StopLevel::Now);
    EXPECT_EQ(StopSignalNumber(), SIGTERM);
}

// Control characters are escaped in both streams: newline as \n, ESC as \e, others such as BEL as
// \x07.
TEST_F(ConsoleRendererTest, NamesAreShownWithTheirControlCharactersEscaped) {
    Start(false, false);
    form->Show();
    form->Set("1 / 1", "a\nb\x1b[31m.wav");
    app->ProcessMessages();
    EXPECT_EQ(output.Take(), "1 / 1  a\\nb\\e[31m.wav\n");
    renderer->MessageBox("/t/\x1b]0;x\x07.mp3 File Open Error!!", "ErrorMessage", 0x30);
    EXPECT_EQ(messages.Take(), "[ErrorMessage] /t/\\e]0;x\\x07.mp3 File Open Error!!\n");
}

}  // namespace
}  // namespace framework::console
