#pragma once
// <windows.h> and the common controls for the Win32 renderer. Their macros (MB_OK, IDOK,
// WM_QUIT, MessageBox...) clash with names of the framework's model, so every framework
// header a file needs is included before this one; the clashing function-name macro is
// taken back afterwards.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#undef MessageBox
