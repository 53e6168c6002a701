#pragma once
// GogoInstance: the library calls of one encoder component. When the bound library has
// the extended interface (binding::GogoDLLHasInstances), it makes an encoder instance of
// its own and every call goes to that instance, so that several components encode at
// the same time. Otherwise (a foreign library, or an instance the library could not
// make) it calls the classic entry points, which drive the one encode of the process.
//
// Threads: constructed and destroyed on the component's owner thread while the library
// is bound; the calls from any thread, as the library allows (libs/gogo/gogo.h): the
// set-up on the owner, the frame steps and the close on the worker, never at once.

#include <cstdint>

#include "libs/gogo/gogo.h"

namespace encoder {

class GogoInstance {
  public:
    // own: try to make an instance of its own; false stands for the classic entry points.
    explicit GogoInstance(bool own);
    // Destroys the instance (dropping any set-up and unfinished output).
    ~GogoInstance();
    GogoInstance(const GogoInstance&) = delete;
    GogoInstance& operator=(const GogoInstance&) = delete;

    // True when the calls go to an instance of its own.
    bool Own() const { return handle_ != nullptr; }

    // The entry points of the same names, with their statuses.
    MPGE_STATUS InitializeWork();
    MPGE_STATUS SetConfigure(std::int32_t code, std::intptr_t value1, std::intptr_t value2);
    MPGE_STATUS GetConfigure(std::int32_t code, void* out);
    MPGE_STATUS DetectConfigure();
    MPGE_STATUS ProcessFrame();
    MPGE_STATUS CloseCoder();
    MPGE_STATUS EndCoder();

  private:
    MPGE_INSTANCE handle_ = nullptr;
};

}  // namespace encoder
