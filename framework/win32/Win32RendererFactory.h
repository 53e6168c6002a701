#pragma once
// The Win32 renderer's factory for the renderer registry (framework/RendererRegistry.h).

#include <memory>

#include "framework/Renderer.h"

namespace framework::win32 {

// Null when there is no interactive desktop to draw on.
std::unique_ptr<framework::Renderer> CreateWin32Renderer(int& argc, char** argv);

}  // namespace framework::win32
