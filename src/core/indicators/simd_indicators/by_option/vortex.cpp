#include "indicators/simd_indicators/by_option/vortex.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::vortex {

ORVIK_DEFINE_ONE_SERIES_BY_OPTIONS(indicators::vortex)

}  // namespace orvik::indicators::simd_indicators::by_option::vortex
