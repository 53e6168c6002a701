/*
 * Routes each encoder call either to an instance made by the constructor, using the library's Ex
 * entry points, or to the classic process-wide entry points when handle_ is null. The handle is
 * set only in the constructor and released only in the destructor, so every call in between takes
 * the same path.
 */
#include "encoder/GogoInstance.h"

#include "binding/Gogodefs.h"

namespace encoder {

GogoInstance::GogoInstance(bool own) {
    // With own false, or a library without instances, handle_ stays null and every call goes to
    // the classic entry points.
    if (!own || !binding::GogoDLLHasInstances) return;
    MPGE_INSTANCE made = nullptr;
    // A failed creation does not raise; handle_ stays null and the classic path is used instead.
    if (binding::MPGE_createInstance(&made) == GOGO_OK) handle_ = made;
}

GogoInstance::~GogoInstance() {
    if (handle_ == nullptr) return;
    // An exception out of the library must not leave a destructor.
    try {
        binding::MPGE_destroyInstance(handle_);
    } catch (...) {
    }
}

MPGE_STATUS GogoInstance::InitializeWork() {
    return handle_ ? binding::MPGE_initializeWorkEx(handle_) : binding::MPGE_initializeWork();
}

MPGE_STATUS GogoInstance::SetConfigure(std::int32_t code, std::intptr_t value1,
                                       std::intptr_t value2) {
    return handle_ ? binding::MPGE_setConfigureEx(handle_, code, value1, value2)
                   : binding::MPGE_setConfigure(code, value1, value2);
}

MPGE_STATUS GogoInstance::GetConfigure(std::int32_t code, void* out) {
    return handle_ ? binding::MPGE_getConfigureEx(handle_, code, out)
                   : binding::MPGE_getConfigure(code, out);
}

MPGE_STATUS GogoInstance::DetectConfigure() {
    return handle_ ? binding::MPGE_detectConfigureEx(handle_) : binding::MPGE_detectConfigure();
}

MPGE_STATUS GogoInstance::ProcessFrame() {
    return handle_ ? binding::MPGE_processFrameEx(handle_) : binding::MPGE_processFrame();
}

MPGE_STATUS GogoInstance::CloseCoder() {
    return handle_ ? binding::MPGE_closeCoderEx(handle_) : binding::MPGE_closeCoder();
}

MPGE_STATUS GogoInstance::EndCoder() {
    return handle_ ? binding::MPGE_endCoderEx(handle_) : binding::MPGE_endCoder();
}

}  // namespace encoder
