#pragma once
// The Win32 renderer's factory for the renderer registry (framework/RendererRegistry.h).

#include <memory>

#include "framework/Renderer.h"

namespace framework::win32 {

// Null when there is no desktop to draw on (no window can be made).
std::unique_ptr<framework::Renderer> CreateWin32Renderer(int& argc, char** argv);

}  // namespace framework::win32
