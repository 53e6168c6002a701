#pragma once
// The outside operations the two batches call, gathered in one table so that tests can
// stand in for them: the six decoder operations of libvbmp3 (linked at load time) with
// its result query and its output mode (on an instance of the program's own), whether the encoder
// library runs several encodes at once, the two file operations of a deletion, and the batches'
// pauses. The table starts out with the real functions; tests replace entries and put them back
// with ResetBatchCalls.
//
// The table is set up before a batch and read, never changed, while it runs: the main
// thread calls every entry, and a decode's thread the instance entries of its own
// instance.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "encoder/GogoTea.h"
#include "framework/Application.h"
#include "libs/vbmp3/vbmp3.h"
#include "platform/Files.h"

namespace app {

// The decoder of the batch that decodes one file at a time: an instance of the program's
// own, made at its first use and destroyed when the program ends. The instance
// operations take paths as the program holds them (UTF-8); the classic ones would want
// them in the ANSI code page on Windows, where many names have no form. Main thread.
inline VBMP3_INSTANCE ProgramDecoder() {
    struct Holder {
        VBMP3_INSTANCE instance = ::DecoderCreateInstance();
        ~Holder() {
            if (instance) ::DecoderDestroyInstance(instance);
        }
    };
    static Holder holder;
    return holder.instance;
}

struct BatchCalls {
    // libvbmp3: the six decoder operations, its result query and its output mode, on the
    // program's own decoder (ProgramDecoder).
    std::function<std::int32_t()> DecoderStartup = [] {
        return ::DecoderStartupEx(ProgramDecoder());
    };
    std::function<std::int32_t(const char*, Mp3StreamInfo*)> DecoderOpenInput =
        [](const char* path, Mp3StreamInfo* info) {
            return ::DecoderOpenInputEx(ProgramDecoder(), path, info);
        };
    std::function<std::int32_t(const DecoderOptionBlock*)> DecoderSetOptions =
        [](const DecoderOptionBlock* options) {
            return ::DecoderSetOptionsEx(ProgramDecoder(), options);
        };
    std::function<std::int32_t()> DecoderCloseInput = [] {
        return ::DecoderCloseInputEx(ProgramDecoder());
    };
    std::function<std::int32_t(const char*)> DecoderBeginWavOutput = [](const char* path) {
        return ::DecoderBeginWavOutputEx(ProgramDecoder(), path);
    };
    std::function<std::int32_t(std::int32_t*)> DecoderPoll = [](std::int32_t* position) {
        return ::DecoderPollEx(ProgramDecoder(), position);
    };
    std::function<std::int32_t()> DecoderLastResult = [] {
        return ::DecoderLastResultEx(ProgramDecoder());
    };
    std::function<std::int32_t(std::int32_t)> DecoderSetWavOutputMode = [](std::int32_t mode) {
        return ::DecoderSetWavOutputModeEx(ProgramDecoder(), mode);
    };
    // Its instances, for several decodes at once. Each decode's thread calls the
    // polling, result and closing ones of its own instance.
    std::function<VBMP3_INSTANCE()> DecoderCreateInstance = ::DecoderCreateInstance;
    std::function<std::int32_t(VBMP3_INSTANCE)> DecoderDestroyInstance = ::DecoderDestroyInstance;
    std::function<std::int32_t(VBMP3_INSTANCE, const char*, Mp3StreamInfo*)> DecoderOpenInputEx =
        ::DecoderOpenInputEx;
    std::function<std::int32_t(VBMP3_INSTANCE, const DecoderOptionBlock*)> DecoderSetOptionsEx =
        ::DecoderSetOptionsEx;
    std::function<std::int32_t(VBMP3_INSTANCE)> DecoderCloseInputEx = ::DecoderCloseInputEx;
    std::function<std::int32_t(VBMP3_INSTANCE, const char*)> DecoderBeginWavOutputEx =
        ::DecoderBeginWavOutputEx;
    std::function<std::int32_t(VBMP3_INSTANCE, std::int32_t*)> DecoderPollEx = ::DecoderPollEx;
    std::function<std::int32_t(VBMP3_INSTANCE)> DecoderLastResultEx = ::DecoderLastResultEx;
    std::function<std::int32_t(VBMP3_INSTANCE, std::int32_t)> DecoderSetWavOutputModeEx =
        ::DecoderSetWavOutputModeEx;
    // Whether the loaded encoder library can run several encodes in one process, each
    // on an instance of its own (a foreign library without that runs one at a time).
    std::function<bool()> SeveralEncodesAtOnce = encoder::TGogoTea::LibraryHasInstances;
    // Files.
    std::function<bool(const std::string&)> SetAttributesNormal = platform::SetAttributesNormal;
    std::function<bool(const std::string&)> DeleteFile = platform::DeleteFile;
    // A pause of the batch (only ever called with a positive count): the windows keep
    // answering, and the main thread sleeps while nothing happens.
    std::function<void(std::int32_t)> Sleep = [](std::int32_t ms) {
        framework::Application().ProcessMessagesFor(std::chrono::milliseconds(ms));
    };
};

inline BatchCalls& Calls() {
    static BatchCalls calls;
    return calls;
}

inline void ResetBatchCalls() {
    Calls() = BatchCalls{};
}

}  // namespace app
