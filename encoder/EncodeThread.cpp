#include "encoder/EncodeThread.h"

#include <chrono>

#include "encoder/GogoInstance.h"

namespace encoder {
namespace {

thread_local TGogoTea* tComponent = nullptr;

}  // namespace

TEncodeThread::TEncodeThread(TGogoTea* component, GogoInstance* library)
    : component_(component),
      library_(library),
      hold_(library != nullptr && library->Own() ? &ownHold_ : &SharedHold()),
      thread_(std::make_unique<platform::Thread>([this] { Execute(); }, /*suspended=*/true)) {}

TGogoTea* TEncodeThread::CurrentComponent() {
    return tComponent;
}

TEncodeThread::LibraryHold& TEncodeThread::SharedHold() {
    static LibraryHold hold;
    return hold;
}

GogoInstance& TEncodeThread::Library() const {
    static GogoInstance classic(false);
    return library_ != nullptr ? *library_ : classic;
}

bool TEncodeThread::ClaimLibrary() {
    LibraryHold& h = Hold();
    std::unique_lock lock(h.lock);
    // Also our own worker: it is still closing the library after its last encode.
    h.released.wait(lock, [&] { return h.holder == nullptr || !h.closing; });
    if (h.holder != nullptr && h.holder != this) return false;
    h.holder = this;
    return true;
}

void TEncodeThread::ReleaseLibrary() {
    LibraryHold& h = Hold();
    {
        std::lock_guard lock(h.lock);
        if (h.holder != this) return;
        h.holder = nullptr;
        h.closing = false;
    }
    h.released.notify_all();
}

bool TEncodeThread::HoldsLibrary() const {
    LibraryHold& h = Hold();
    std::lock_guard lock(h.lock);
    return h.holder == this;
}

void TEncodeThread::MarkClosing() {
    LibraryHold& h = Hold();
    std::lock_guard lock(h.lock);
    if (h.holder == this) h.closing = true;
}

TEncodeThread::~TEncodeThread() {
    WaitFor();
}

void TEncodeThread::Resume() {
    thread_->Resume();
}

platform::ThreadId TEncodeThread::ThreadID() const {
    return thread_->Id();
}

void TEncodeThread::SetPriority(platform::ThreadPriority priority) {
    thread_->SetPriority(priority);
}

platform::ThreadPriority TEncodeThread::Priority() const {
    return thread_->Priority();
}

void TEncodeThread::WaitFor() {
    thread_->Resume();
    thread_->Join();
}

void TEncodeThread::Notify(std::uint32_t message, platform::WParam wParam,
                           platform::LParam lParam) {
    // A post to a window that is already gone fails; nobody is left to tell.
    platform::PostMessage(FNotifyWnd, message, wParam, lParam);
}

void TEncodeThread::CloseLibrary(std::uint16_t savedControlWord) {
    MarkClosing();
    // Both results are of no interest. An exception out of either must not end the
    // process from a worker thread, so it is swallowed: the encode is over either way.
    try {
        Library().CloseCoder();
    } catch (...) {
    }
    try {
        Library().EndCoder();
    } catch (...) {
    }
    platform::ResetFpu();
    platform::SetFpuControlWord(savedControlWord);
    encoding_.store(false);
    ReleaseLibrary();
}

void TEncodeThread::Execute() {
    const std::uint16_t savedControlWord = platform::GetFpuControlWord();
    bool encoding = false;
    std::int32_t frameCounter = 0;
    std::int32_t frequency = 1;
    std::uint32_t pendingSerial = 0;  // serial of the next start message
    std::uint32_t serial = 0;         // serial of the running (or last) encode
    tComponent = component_;
    platform::SetCurrentThreadPriority(platform::ThreadPriority::Idle);

    while (!Terminated()) {
        platform::Msg msg;
        while (platform::PeekMessage(msg, true)) {
            if (msg.hwnd != 0) {
                platform::DispatchMessage(msg);
                continue;
            }
            switch (msg.message) {
                case TM_ENCODE_SERIAL:
                    pendingSerial = static_cast<std::uint32_t>(msg.wParam);
                    break;
                case TM_ENCODE_START:
                    if (encoding) {
                        // The running encode goes on with its frequency and frame count;
                        // it now answers for the later start, so the owner's IsEncoding
                        // drops when it ends.
                        serial = pendingSerial;
                        break;
                    }
                    frequency = static_cast<std::int32_t>(msg.lParam);
                    FAllFrames = static_cast<std::int32_t>(msg.wParam);
                    frameCounter = 0;
                    encoding = true;
                    encoding_.store(true);
                    serial = pendingSerial;
                    platform::ResetFpu();
                    platform::SetFpuControlWord(kEncodeFpuControlWord);
                    Notify(NM_PROGRESS, 0, FAllFrames);
                    break;
                case TM_ENCODE_ABORT:
                case TM_THREAD_QUIT:
                    if (encoding) CloseLibrary(savedControlWord);
                    platform::SetCurrentThreadPriority(platform::ThreadPriority::Idle);
                    encoding = false;
                    if (msg.message == TM_THREAD_QUIT) return;
                    Notify(NM_ENCODE_FINISH, -1, serial);
                    break;
                default:
                    break;
            }
        }

        if (!encoding) {
            // Idle: wake at once for the next message, and at least every 100 ms to look
            // at the Terminated flag.
            platform::WaitMessageFor(std::chrono::milliseconds(100));
            continue;
        }

        std::int32_t r;
        try {
            r = Library().ProcessFrame();
        } catch (...) {
            r = 10;
        }
        ++frameCounter;
        if (r == 0) {
            if (frequency != 0 && frameCounter % frequency == 0)
                Notify(NM_PROGRESS, frameCounter, FAllFrames);
            continue;
        }
        // The owner may set up the next encode as soon as it learns of this end; it then
        // waits for the close below instead of being refused.
        MarkClosing();
        if (r == 1) {
            Notify(NM_STREAM_END, 0, serial);
            Notify(NM_PROGRESS, FAllFrames, FAllFrames);
        } else {
            Notify(NM_ENCODE_ERROR, r, serial);
            encoding = false;
        }
        platform::SleepMs(10);
        CloseLibrary(savedControlWord);
        platform::SetCurrentThreadPriority(platform::ThreadPriority::Idle);
        encoding = false;
        Notify(NM_ENCODE_FINISH, r == 1 ? 0 : -1, serial);
        frameCounter = 0;
    }

    if (encoding) {
        CloseLibrary(savedControlWord);
        Notify(NM_ENCODE_FINISH, 0, serial);
        platform::SleepMs(1);
    }
}

}  // namespace encoder
