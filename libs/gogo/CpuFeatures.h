// What the processor offers, in the GOGO_UNIT_* bits of gogo.h, read with cpuid and
// narrowed by the environment variable TOVANEK_GOGO_UNITS when it holds a number (decimal,
// or hexadecimal with 0x): only the bits set in it are reported, so that a unit can be
// kept out of every encode (a faulty processor, a comparison of speeds, the tests of each
// path). Stateless; any thread.
#pragma once

#include <cstdint>

namespace gogo {

class CpuFeatures {
  public:
    static uint32_t UnitBits();
};

}  // namespace gogo
