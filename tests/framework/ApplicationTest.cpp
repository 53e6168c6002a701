// The application object: pumping, waiting, termination, dialogs, form showing.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "framework/Exception.h"
#include "framework/Form.h"
#include "platform/Thread.h"
#include "tests/framework/TestApp.h"

using namespace framework;
using testing_support::HeadlessAppTest;

namespace {

using ApplicationTest = HeadlessAppTest;

// The cases show that a dot is appended only when the last byte compares greater than '.': ','
// stays as it is and '/' gets a dot. UTF-8 bytes above 0x7F also count as greater, so Japanese
// text gets a dot. Empty text stays empty and gets no dot.
TEST(StandardErrorText, AppendsDotOnlyWhenLastByteSortsAfterIt) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Drive not ready", "Drive not ready."},
        {"ends with dot.", "ends with dot."},
        {"ends with comma,", "ends with comma,"},   // ',' sorts before '.'
        {"ends with slash/", "ends with slash/."},  // '/' sorts after '.'
        {"", ""},
        {"/tmp/x.ini に書き込めません", "/tmp/x.ini に書き込めません."},  // UTF-8 bytes > '.'
        {"GOGO.DLLを初期化できません.", "GOGO.DLLを初期化できません."},
    };
    // Streaming the message into the failure names which case broke, since every case runs in one
    // test.
    for (const Case& c : cases) EXPECT_EQ(StandardErrorText(c.message), c.shown) << c.message;
}

// ShowException shows one box. Its text is passed through StandardErrorText, so the dot appears
// here too, and its caption is the application's title.
TEST_F(ApplicationTest, ShowExceptionUsesTitleAndStopIcon) {
    app.ShowException(Exception("Drive not ready"));
    ASSERT_EQ(renderer.Calls().size(), 1u);
    const DialogCall& call = renderer.Calls()[0];
    EXPECT_EQ(call.text, "Drive not ready.");
    EXPECT_EQ(call.caption, "Tovanek");
    EXPECT_EQ(call.flags, MB_OK | MB_ICONSTOP);
    // MB_OK is 0 and MB_ICONSTOP is 0x10, so the combined flags must equal 0x10 exactly, with no
    // other bits set.
    EXPECT_EQ(call.flags, 0x10u);
}

TEST_F(ApplicationTest, ScriptedAnswersGoToQuestionsOnly) {
    // Two scripted answers. The 0 is a real answer and is returned as given, not read as "no
    // answer".
    renderer.ScriptAnswers({IDNO, 0});
    app.ShowMessage("notice");                                                // takes no answer
    // An MB_OK box is not a question, so it returns IDOK without using up a scripted answer.
    EXPECT_EQ(app.MessageBox("err", "c", MB_OK | MB_ICONEXCLAMATION), IDOK);  // neither
    EXPECT_EQ(app.MessageBox("q1", "確認", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(app.MessageBox("q2", "確認", MB_YESNOCANCEL | MB_ICONQUESTION), 0);
    // Script used up: the safest choice.
    EXPECT_EQ(app.MessageBox("q3", "c", MB_YESNOCANCEL), IDCANCEL);
    // With no Cancel button, the safest choice when the script is used up is IDNO.
    EXPECT_EQ(app.MessageBox("q4", "c", MB_YESNO), IDNO);

    const auto& calls = renderer.Calls();
    // Six calls are recorded in order: the notice, the OK box, then q1 to q4. So index 2 is q1
    // (scripted) and index 4 is q3 (unscripted).
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].kind, DialogCall::Kind::ShowMessage);
    EXPECT_EQ(calls[0].caption, "Tovanek");
    EXPECT_TRUE(calls[2].scripted);
    EXPECT_FALSE(calls[4].scripted);
    // 0x23 is MB_YESNOCANCEL (3) combined with MB_ICONQUESTION (0x20).
    EXPECT_EQ(calls[2].flags, 0x23u);
}

TEST_F(ApplicationTest, ProcessMessagesDispatchesEverythingThenReturns) {
    std::vector<int> seen;
    platform::HWnd wnd = 0;
    // wnd is declared before it is assigned so the handler can capture it by reference and post to
    // its own window.
    wnd = platform::AllocateHWnd([&](std::uint32_t msg, platform::WParam w, platform::LParam) {
        if (msg == platform::WM_USER) {
            seen.push_back(static_cast<int>(w));
            // A message posted while dispatching is handled in the same call.
            if (w == 1) platform::PostMessage(wnd, platform::WM_USER, 99, 0);
        }
        return platform::LResult{0};
    });
    int actions = 0;
    // The queued user action is run by ProcessMessages along with the posted messages, and it runs
    // only once.
    renderer.QueueUserAction([&] { ++actions; });
    for (int i = 1; i <= 3; ++i) platform::PostMessage(wnd, platform::WM_USER, i, 0);

    app.ProcessMessages();

    // 99 comes last because a message posted during dispatch joins the back of the queue.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 99}));
    EXPECT_EQ(actions, 1);
    platform::Msg left;
    // Nothing is left in the queue after ProcessMessages returns.
    EXPECT_FALSE(platform::PeekMessage(left, false));
    EXPECT_FALSE(app.Terminated());
    platform::DeallocateHWnd(wnd);
}

TEST_F(ApplicationTest, TerminateEndsRunAndIsSeenByProcessMessages) {
    // Terminate before Run, so Run sees the termination at once instead of blocking.
    app.Terminate();
    app.Run();  // returns at once on the posted quit
    EXPECT_TRUE(app.Terminated());
}

TEST_F(ApplicationTest, PostFromAnotherThreadWakesTheWait) {
    platform::ThreadId main = platform::CurrentThreadId();
    auto start = std::chrono::steady_clock::now();
    platform::Thread poster([main] {
        platform::SleepMs(50);
        platform::PostThreadMessage(main, platform::WM_USER, 0, 0);
    });
    // The ten-second limit is far above the 50 ms delay, so an early return shows the post woke
    // the wait.
    app.WaitForWork(std::chrono::seconds(10));
    auto waited = std::chrono::steady_clock::now() - start;
    // 40 ms rather than 50 allows for sleep and clock slack. Staying under five seconds shows the
    // wait did not simply time out.
    EXPECT_GE(waited, std::chrono::milliseconds(40));
    EXPECT_LT(waited, std::chrono::seconds(5));
    poster.Join();
}

// A pause keeps the program answering: a message that arrives during it is handled at
// once, the pause still lasts its time, and a termination request ends it early.
TEST_F(ApplicationTest, PauseHandlesMessagesAsTheyComeAndEndsOnTermination) {
    using Clock = std::chrono::steady_clock;
    // The same pause runs twice: once to its full length, and once with the handler asking for
    // termination.
    for (const bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "terminated" : "full pause");
        // A zero time point means the message was never handled.
        Clock::time_point handled{};
        platform::HWnd wnd =
            platform::AllocateHWnd([&](std::uint32_t msg, platform::WParam, platform::LParam) {
                if (msg == platform::WM_USER) {
                    handled = Clock::now();
                    if (terminate) app.Terminate();
                }
                return platform::LResult{0};
            });
        const auto start = Clock::now();
        platform::Thread poster([wnd] {
            platform::SleepMs(50);
            platform::PostMessage(wnd, platform::WM_USER, 0, 0);
        });
        app.ProcessMessagesFor(std::chrono::milliseconds(400));
        const auto paused = Clock::now() - start;
        poster.Join();
        ASSERT_NE(handled, Clock::time_point{});
        // The message posted after about 50 ms is handled near then, not at the end of the 400 ms
        // pause.
        EXPECT_LT(handled - start, std::chrono::milliseconds(300));
        if (terminate) {
            EXPECT_TRUE(app.Terminated());
            EXPECT_LT(paused, std::chrono::milliseconds(300));
        } else {
            EXPECT_GE(paused, std::chrono::milliseconds(400));
        }
        platform::DeallocateHWnd(wnd);
    }
}

// A form that records the order of its showing steps.
class ShowForm : public TForm {
  public:
    // Being design-visible is what makes CreateForm show the form during creation.
    explicit ShowForm(std::vector<std::string>* log) : TForm("F"), log_(log) {
        SetDesignVisible(true);
    }

  protected:
    // Logging after the inherited handler shows where OnShow ran relative to the showing step.
    void CMShowingChanged(TMessage& m) override {
        TForm::CMShowingChanged(m);
        log_->push_back(Visible() ? "after-inherited-visible" : "after-inherited-hidden");
    }

  private:
    // The log is not owned and must outlive the form.
    std::vector<std::string>* log_;
};

TEST_F(ApplicationTest, DesignVisibleFormShowsDuringCreationOnShowFirst) {
    std::vector<std::string> log;
    struct F : ShowForm {
        explicit F(std::vector<std::string>* l) : ShowForm(l) {
            OnShow = [l](TObject*) { l->push_back("OnShow"); };
        }
    };
    // The first form created becomes the main form.
    TForm* form = app.CreateForm<F>(&log);
    // OnShow comes before the entry made after the inherited handler. So OnShow runs inside
    // TForm::CMShowingChanged.
    EXPECT_EQ(log, (std::vector<std::string>{"OnShow", "after-inherited-visible"}));
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(app.MainForm(), form);
    // The renderer realized it, then put it on screen.
    EXPECT_EQ(renderer.Log(), (std::vector<std::string>{"realize F", "show F"}));
}

TEST_F(ApplicationTest, ExceptionInOnShowIsShownAndTheFormStillComesUp) {
    std::vector<std::string> log;
    struct F : ShowForm {
        explicit F(std::vector<std::string>* l) : ShowForm(l) {
            OnShow = [l](TObject*) {
                l->push_back("OnShow");
                throw Exception("bad folder");
                l->push_back("never");
            };
        }
    };
    TForm* form = app.CreateForm<F>(&log);
    EXPECT_TRUE(form->Visible());
    // There is no "never" entry: the throw ends OnShow. The exception is caught and shown, and the
    // showing still completes.
    EXPECT_EQ(log, (std::vector<std::string>{"OnShow", "after-inherited-visible"}));
    ASSERT_EQ(renderer.Calls().size(), 1u);
    EXPECT_EQ(renderer.Calls()[0].text, "bad folder.");
    EXPECT_EQ(renderer.Calls()[0].flags, MB_OK | MB_ICONSTOP);
}

// This exception comes after the inherited showing step, so it is not handled there. CreateForm
// lets it out, drops the form and leaves no main form behind.
TEST_F(ApplicationTest, ExceptionLeavingCreationDestroysTheFormAndPropagates) {
    struct F : TForm {
        F() : TForm("Bad") { SetDesignVisible(true); }
        void CMShowingChanged(TMessage& m) override {
            TForm::CMShowingChanged(m);
            throw Exception("from a batch");
        }
    };
    EXPECT_THROW(app.CreateForm<F>(), Exception);
    EXPECT_TRUE(app.Forms().empty());
    EXPECT_EQ(app.MainForm(), nullptr);
    // The renderer's last action is to destroy the form's window.
    EXPECT_EQ(renderer.Log().back(), "destroy Bad");
}

TEST_F(ApplicationTest, ClosingTheMainFormTerminatesAndCaNoneKeepsIt) {
    struct F : TForm {
        F() : TForm("Main") { SetDesignVisible(true); }
    };
    F* form = app.CreateForm<F>();
    TCloseAction wanted = caNone;
    int closes = 0;
    // OnClose sets the action chosen through `wanted`, so one handler serves both closes.
    form->OnClose = [&](TObject*, TCloseAction& action) {
        ++closes;
        action = wanted;
    };
    form->UserClose();
    // The effect of a close is checked only after the queue is pumped.
    app.ProcessMessages();
    EXPECT_FALSE(app.Terminated());
    wanted = caHide;
    form->UserClose();
    app.ProcessMessages();
    // caHide on the main form ends the application. caNone had kept it running.
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(closes, 2);
}

TEST_F(ApplicationTest, ShowModalRunsUntilAButtonSetsTheResult) {
    struct Main : TForm {
        Main() : TForm("Main") {}
    };
    struct Box : TForm {
        Box() : TForm("Box") {}
    };
    app.CreateForm<Main>();
    // Main, created first, becomes the main form, so Box is a secondary form shown modally.
    Box* box = app.CreateForm<Box>();
    struct Button : TControl {
        Button(TForm& f, std::string n) : TControl(f, ControlType::Button, std::move(n)) {}
    };
    Button* button = box->CreateControl<Button>("OK");
    button->SetModalResult(mrOk);
    bool shownWhileModal = false;
    // The queued action runs inside ShowModal's loop. It records that the box is visible and
    // modal, then clicks the button.
    renderer.QueueUserAction([&] {
        shownWhileModal = box->Visible() && box->Modal();
        button->UserClick();
    });
    // The button's modal result ends the loop and becomes ShowModal's return value.
    EXPECT_EQ(box->ShowModal(), mrOk);
    EXPECT_TRUE(shownWhileModal);
    // After the loop the box is hidden and no longer modal.
    EXPECT_FALSE(box->Visible());
    EXPECT_FALSE(box->Modal());
}

}  // namespace
