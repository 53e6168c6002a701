#include "framework/win32/Win32RendererFactory.h"

#include "framework/win32/Win32Renderer.h"

namespace framework::win32 {

std::unique_ptr<framework::Renderer> CreateWin32Renderer(int& argc, char** argv) {
    (void)argc;
    (void)argv;
    // Windows always has a desktop; Wine without a display has none, and a window cannot
    // be made there (the program then runs with the headless renderer).
    HWND probe = CreateWindowExW(0, WC_STATICW, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (!probe) return nullptr;
    DestroyWindow(probe);
    return std::make_unique<Win32Renderer>();
}

}  // namespace framework::win32
