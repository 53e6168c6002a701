// Which build of LAME an encode runs on, and which of LAME's assembly routines it may use.
// Windows: GOGO.DLL holds two copies of LAME, both with LAME's nasm routines, which LAME
// picks at run time as far as lame_set_asm_optimizations allows: "x87" for every
// processor, and "sse2", compiled for SSE2, chosen when the processor has SSE2 and SSE is
// allowed. Elsewhere there is the system's one LAME. A unit is used only when both the
// processor (CpuFeatures, which TOVANEK_GOGO_UNITS may narrow) and the settings allow it.
// Stateless; any thread.
#pragma once

#include "libs/gogo/LameApi.h"

namespace gogo {

struct LameChoice {
    const LameApi* api;
    // lame_set_asm_optimizations for that build.
    bool mmx;
    bool amd3dNow;
    bool sse;
};

LameChoice ChooseLame(bool allowMmx, bool allow3dNow, bool allowSse);

}  // namespace gogo
