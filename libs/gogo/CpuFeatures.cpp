/*
 * Reports the processor's GOGO_UNIT_* bits. On x86, UnitBits reads them from the standard cpuid
 * leaf 1 and the extended leaf 0x80000001; elsewhere it reports none. It then ANDs the result with
 * the mask that UnitMask reads from the environment on every call.
 */
#include "libs/gogo/CpuFeatures.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "gogo.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace gogo {
namespace {

// TOVANEK_GOGO_UNITS as a mask; all bits when it is unset or not a number.
uint32_t UnitMask() {
    std::string text;
#ifdef _WIN32
    // The process's environment itself, which SetEnvironmentVariable changes too.
    char value[32];
    const DWORD n = GetEnvironmentVariableA("TOVANEK_GOGO_UNITS", value, sizeof value);
    // A return of 0 means the variable is unset or empty. A return at or above the buffer size
    // means the value did not fit. Both cases leave every bit allowed.
    if (n == 0 || n >= sizeof value) return UINT32_MAX;
    text.assign(value, n);
#else
    const char* value = std::getenv("TOVANEK_GOGO_UNITS");
    if (value == nullptr) return UINT32_MAX;
    text = value;
#endif
    // A leading digit is required so that the spaces and signs strtoull would accept are refused.
    // Base 0 reads "0x0C" as 12 and "010" as octal 8. A value such as "12abc" fails the end check
    // below.
    if (text.empty() || text[0] < '0' || text[0] > '9') return UINT32_MAX;
    char* end = nullptr;
    errno = 0;
    const unsigned long long mask = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || mask > UINT32_MAX) return UINT32_MAX;
    return static_cast<uint32_t>(mask);
}

}  // namespace

uint32_t CpuFeatures::UnitBits() {
    uint32_t bits = 0;
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        if (d & (1u << 0)) bits |= GOGO_UNIT_FPU;
        if (d & (1u << 23)) bits |= GOGO_UNIT_MMX;
        if (d & (1u << 25)) bits |= GOGO_UNIT_SSE;
        if (d & (1u << 26)) bits |= GOGO_UNIT_SSE2;
    }
    if (__get_cpuid(0x80000001u, &a, &b, &c, &d)) {
        if (d & (1u << 31)) bits |= GOGO_UNIT_3DNOW;
        if (d & (1u << 30)) bits |= GOGO_UNIT_EXT3DNOW;
    }
#endif
    return bits & UnitMask();
}

}  // namespace gogo
