#pragma once
// <windows.h> for the Win32 backend, without the macros that would rename our own
// functions of the same names (PostMessage would become PostMessageA, and so on). The
// system's functions are called by their A names.

#include <windows.h>

#undef CopyFile
#undef DefWindowProc
#undef DeleteFile
#undef DispatchMessage
#undef GetMessage
#undef GetPrivateProfileString
#undef MessageBox
#undef PeekMessage
#undef PostMessage
#undef PostThreadMessage
#undef WritePrivateProfileString
