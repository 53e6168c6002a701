#pragma once
// TEncodeThread: the encoder component's worker. It takes thread messages from the
// component (start, abort, quit), runs libgogo frame by frame on the component's library
// calls (GogoInstance) and posts notifications to the component's hidden window (stream
// end, error, finish, progress).
//
// Threads: created, resumed, terminated, waited for and destroyed by the component's
// owner thread; SetPriority, Priority and Encoding from any thread. The body
// runs on the worker itself. Its message queue exists from the constructor on, so a post
// made right after construction is never lost.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/Messages.h"
#include "platform/Thread.h"

namespace encoder {

// Thread messages, component -> worker.
inline constexpr std::uint32_t TM_ENCODE_START = 0x500;  // wParam AllFrames, lParam Frequency
inline constexpr std::uint32_t TM_ENCODE_ABORT = 0x501;
inline constexpr std::uint32_t TM_THREAD_QUIT = 0x502;
// Sent right before TM_ENCODE_START: wParam is the serial number of that start.
inline constexpr std::uint32_t TM_ENCODE_SERIAL = 0x503;

// Notifications, worker -> component window.
// lParam the serial of the encode: the output is complete and in place; the worker still
// pauses and closes the library before NM_ENCODE_FINISH.
inline constexpr std::uint32_t NM_STREAM_END = 0x600;
// wParam the error code, lParam the serial of the encode.
inline constexpr std::uint32_t NM_ENCODE_ERROR = 0x601;
// wParam 0 completed or -1 aborted/failed, lParam the serial of the encode.
inline constexpr std::uint32_t NM_ENCODE_FINISH = 0x602;
// wParam frames done, lParam all frames.
inline constexpr std::uint32_t NM_PROGRESS = 0x603;

// The x87 control word an encode runs under: all exceptions masked, 64-bit precision,
// rounding to nearest.
inline constexpr std::uint16_t kEncodeFpuControlWord = 0x133F;

class TGogoTea;
class GogoInstance;

class TEncodeThread {
  public:
    // Starts the thread suspended for `component`, calling the library through `library`
    // (which outlives the worker; null: the classic entry points); call SetNotifyWnd and
    // then Resume.
    explicit TEncodeThread(TGogoTea* component = nullptr, GogoInstance* library = nullptr);
    // Resumes if needed and waits for the body to end (the owner posts TM_THREAD_QUIT or
    // calls Terminate first).
    ~TEncodeThread();
    TEncodeThread(const TEncodeThread&) = delete;
    TEncodeThread& operator=(const TEncodeThread&) = delete;

    void SetNotifyWnd(platform::HWnd wnd) { FNotifyWnd = wnd; }  // before Resume
    void Resume();
    platform::ThreadId ThreadID() const;
    void SetPriority(platform::ThreadPriority priority);
    platform::ThreadPriority Priority() const;
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    void WaitFor();

    // True from an accepted start until the worker has closed the library. Any thread.
    bool Encoding() const { return encoding_.load(); }

    // The component whose worker runs on the calling thread; null on any other thread.
    static TGogoTea* CurrentComponent();

    // The encoder the library calls reach runs one encode at a time: an instance of the
    // component's own, or, through the classic entry points, the one encode of the
    // process, which every component without an instance shares. A worker holds it from
    // its component's set-up until the worker has closed it after that encode, or until
    // the component gives it back unused. Called on the component's owner thread:
    // ClaimLibrary returns false while another worker holds it (only possible when it is
    // shared), and first waits (briefly, blocking) while a worker, this one too, is
    // closing it after its encode ended.
    bool ClaimLibrary();
    void ReleaseLibrary();
    bool HoldsLibrary() const;

  private:
    struct LibraryHold {
        std::mutex lock;
        std::condition_variable released;
        const TEncodeThread* holder = nullptr;
        bool closing = false;  // the holder's encode is over; the library is being closed
    };
    // The hold of the classic entry points, shared by every worker without an instance.
    static LibraryHold& SharedHold();
    LibraryHold& Hold() const { return *hold_; }
    GogoInstance& Library() const;
    // Worker: the running encode is over, the library is about to be closed.
    void MarkClosing();

    void Execute();
    void CloseLibrary(std::uint16_t savedControlWord);
    void Notify(std::uint32_t message, platform::WParam wParam, platform::LParam lParam);

    TGogoTea* const component_;
    GogoInstance* const library_;
    LibraryHold ownHold_;      // the hold of an instance of the component's own
    LibraryHold* const hold_;  // ownHold_ or SharedHold()
    std::int32_t FAllFrames = 0;
    platform::HWnd FNotifyWnd = 0;
    std::atomic<bool> encoding_{false};
    std::atomic<bool> terminated_{false};
    // Last member: the thread ends (in its destructor) before the fields above go away.
    std::unique_ptr<platform::Thread> thread_;
};

}  // namespace encoder
