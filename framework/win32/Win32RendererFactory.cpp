#include "framework/win32/Win32RendererFactory.h"

#include "framework/win32/Win32Renderer.h"

namespace framework::win32 {

std::unique_ptr<framework::Renderer> CreateWin32Renderer(int& argc, char** argv) {
    (void)argc;
    (void)argv;
    if (GetSystemMetrics(SM_CXSCREEN) <= 0) return nullptr;
    return std::make_unique<Win32Renderer>();
}

}  // namespace framework::win32
