#pragma once
// Vortex indicator under 2, 4, 8 or 16 periods: every length, then the
// periods; each set seeded on the one-series path, then all advanced in
// lanes, each lane's outputs and state equal to the one-series call bit for
// bit.
#include "indicators/vortex.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::vortex {

ORVIK_DECLARE_BY_OPTIONS(indicators::vortex)

}  // namespace orvik::indicators::simd_indicators::by_option::vortex
