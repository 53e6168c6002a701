#include "libs/gogo/LameCopies.h"

#include "gogo.h"
#include "libs/gogo/CpuFeatures.h"

#if GOGO_LAME_SSE2_COPY
extern "C" const gogo::LameApi gogo_lame_x87;
extern "C" const gogo::LameApi gogo_lame_sse2;
#else
extern "C" const gogo::LameApi gogo_lame_system;
#endif

namespace gogo {

LameChoice ChooseLame(bool allowMmx, bool allow3dNow, bool allowSse) {
    const uint32_t units = CpuFeatures::UnitBits();
    LameChoice choice{};
    choice.mmx = allowMmx && (units & GOGO_UNIT_MMX) != 0;
    choice.amd3dNow = allow3dNow && (units & GOGO_UNIT_3DNOW) != 0;
    choice.sse = allowSse && (units & GOGO_UNIT_SSE) != 0;
#if GOGO_LAME_SSE2_COPY
    // The SSE2 build uses SSE and SSE2 everywhere, so it needs both, and SSE allowed.
    choice.api = choice.sse && (units & GOGO_UNIT_SSE2) != 0 ? &gogo_lame_sse2 : &gogo_lame_x87;
#else
    choice.api = &gogo_lame_system;
#endif
    return choice;
}

}  // namespace gogo
