// The program's entry point: picks a renderer, makes the application object, creates
// the main window (which, with arguments, converts everything and asks to end while it
// is being created), then the about box, and runs the message loop.
//
// Renderers, most preferred first: Win32 windows (the Windows build, when a window can be
// made), GTK (when a display opens), the console (a terminal or plain output; on Windows
// too, for a program that finds no display), and last a headless one that prints its
// dialogs on stderr and answers every question with its safest choice.
// TOVANEK_RENDERER=win32|gtk|console|headless forces one (for test runs).
//
// Exit status: 0. On the console, a run with files ends with one line that counts the
// files converted, skipped and failed, and the status is 1 when any failed. A stop by
// a signal (framework/StopSignals.h) ends the process by that signal once everything is
// cleaned up (the unfinished output removed, the encoder's thread ended).

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingsFile.h"
#include "app/UDialog.h"
#include "app/UMain.h"
#include "framework/Application.h"
#include "framework/HeadlessRenderer.h"
#include "framework/RendererRegistry.h"
#include "framework/StopSignals.h"
#include "platform/CommandLine.h"

#if defined(TOVANEK_HAVE_WIN32_RENDERER)
#include "framework/win32/Win32RendererFactory.h"
#endif
#if defined(TOVANEK_HAVE_GTK_RENDERER)
#include "framework/gtk/GtkRendererFactory.h"
#endif
#if defined(TOVANEK_HAVE_CONSOLE_RENDERER)
#include "framework/console/ConsoleRenderer.h"
#include "framework/console/ConsoleRendererFactory.h"
#endif

namespace {

void RegisterRenderers() {
#if defined(TOVANEK_HAVE_WIN32_RENDERER)
    framework::RegisterRenderer("win32", &framework::win32::CreateWin32Renderer);
#endif
#if defined(TOVANEK_HAVE_GTK_RENDERER)
    framework::RegisterRenderer("gtk", &framework::gtk::CreateGtkRenderer);
#endif
#if defined(TOVANEK_HAVE_CONSOLE_RENDERER)
    framework::RegisterRenderer("console", &framework::console::CreateConsoleRenderer);
#endif
    framework::RegisterRenderer("headless",
                                [](int&, char**) -> std::unique_ptr<framework::Renderer> {
                                    auto renderer = std::make_unique<framework::HeadlessRenderer>();
                                    renderer->SetEchoToStderr(true);
                                    return renderer;
                                });
}

#if defined(TOVANEK_HAVE_CONSOLE_RENDERER)
// "変換 2、スキップ 1、失敗 0": the console's last line after a run with files.
std::string TallyLine(const app::BatchTally& tally) {
    return "変換 " + std::to_string(tally.converted) + "、スキップ " +
           std::to_string(tally.Skipped()) + "、失敗 " + std::to_string(tally.failed);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    framework::InstallStopSignals();
    RegisterRenderers();
#if defined(TOVANEK_HAVE_CONSOLE_RENDERER)
    // What the console says when it is asked for the settings window.
    framework::console::SetWindowNotice(
        "tovanek: 設定ウィンドウを開くにはグラフィカルな画面が必要です"
        "（ディスプレイを開けません）。設定ファイル: " +
        app::SettingsPath());
#endif
    const char* forced = std::getenv("TOVANEK_RENDERER");
    std::unique_ptr<framework::Renderer> renderer =
        framework::CreatePreferredRenderer(argc, argv, forced ? forced : "");

    // The toolkit may have taken its own options out of the command line. On Windows the
    // arguments are the command line itself, split as the run-time library splits it.
    std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);

    // Both serve the console's last line (a renderer Windows does not have).
    [[maybe_unused]] bool withFiles = false;
    [[maybe_unused]] bool escaped = false;  // an error left a batch: the file in hand failed
    {
        framework::TApplication application(*renderer);
        application.SetTitle("Tovanek");
        application.SetArguments(arguments);
        withFiles = application.ParamCount() > 0;
        try {
            application.Initialize();
            application.CreateForm<app::TFmMain>();
            application.CreateForm<app::TFmDlg>();
            application.Run();
        } catch (const std::exception& error) {
            // framework::Exception and everything else that reaches this far.
            application.ShowException(error);
            escaped = true;
        }
    }
    int status = 0;
#if defined(TOVANEK_HAVE_CONSOLE_RENDERER)
    if (withFiles && dynamic_cast<framework::console::ConsoleRenderer*>(renderer.get())) {
        app::BatchTally tally = app::Tally;
        if (escaped) ++tally.failed;
        const std::string line = TallyLine(tally) + "\n";
        // Said even to a stalled reader, unless a stop-now is pending.
        framework::console::WriteAllToConsole(2, line);  // the standard error
        if (tally.failed > 0) status = 1;
    }
#endif
    renderer.reset();
    framework::EndProcessIfStoppedBySignal();
    return status;
}
