#pragma once
// StopSignals: requests to stop that come from outside the windows: the terminal's
// interrupt (SIGINT, Ctrl+C), the end of the session (SIGHUP) and a termination request
// (SIGTERM).
//
// Levels. The first Ctrl+C asks to stop after the work in hand (AfterCurrent). A second
// Ctrl+C, a SIGTERM or a SIGHUP asks to stop now (Now): the program abandons the work in
// hand, removes what it was writing and ends. Either way the entry point then ends the
// process by the signal that set the level (EndProcessIfStoppedBySignal), so that its
// parent sees the usual status (130, 143, 129) and a shell loop or make stops too: an
// interrupted run never looks like a finished one. One more signal while a stop-now is
// pending ends the process at once, for a main thread that cannot answer.
//
// Delivery. The signal handler only stores the level and writes to two pipes. A watcher
// thread reads one of them and posts a message to a hidden window of the main thread,
// whose procedure runs the stop handler (SetStopHandler; without one, the application is
// asked to terminate). Every renderer therefore hears a stop through the main thread's
// queue, whichever thread took the signal. The other pipe is never read: WakeHandle
// stays readable from the first request on, for a wait that cannot pump (a prompt
// reading the terminal).
//
// On Windows the console's handler (SetConsoleCtrlHandler) takes the place of the
// signals: Ctrl+C counts as SIGINT; Ctrl+Break, the console window's close, logoff and
// shutdown as SIGTERM. It posts to the hidden window itself (no pipes, StopWakeHandle is
// -1), and EndProcessIfStoppedBySignal ends the process with status 128 + the signal.
//
// InstallStopSignals, SetStopHandler, ResetStopSignals: main thread only.
// RequestedStop, StopSignalNumber, WakeHandle: any thread. RaiseStop: any thread and
// signal handlers.

#include <functional>

namespace framework {

enum class StopLevel { None = 0, AfterCurrent = 1, Now = 2 };

// Installs the handlers once per process (later calls do nothing). The calling thread
// becomes the one that runs the stop handler.
void InstallStopSignals();

// The most urgent stop asked for so far.
StopLevel RequestedStop();
// The signal that set the level in force (0 before any request).
int StopSignalNumber();
// Readable once a stop has been requested; never drained (-1 before the first install
// or request).
int StopWakeHandle();

// Runs on the installing thread for every request, with the level then in force.
// An empty handler restores the default: the application is asked to terminate.
void SetStopHandler(std::function<void(StopLevel)> handler);

// What the signal handler does for `signal`, short of ending the process (tests stand
// in for a signal with it).
void RaiseStop(int signal);

// When a signal asked to stop (after the current work or now): ends the process by that
// signal, with its default action. Returns otherwise. For the entry point, once
// everything is cleaned up.
void EndProcessIfStoppedBySignal();

#if defined(_WIN32)
// The signal that a console event stands for (CTRL_C_EVENT: SIGINT; Ctrl+Break, close,
// logoff, shutdown: SIGTERM), 0 for any other.
int SignalOfConsoleEvent(unsigned long event);
#endif

// Forgets every request (tests).
void ResetStopSignals();

}  // namespace framework
