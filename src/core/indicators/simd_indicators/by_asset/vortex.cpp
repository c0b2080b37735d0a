#include "indicators/simd_indicators/by_asset/vortex.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vortex {

ORVIK_DEFINE_ONE_SERIES_BY_ASSETS(indicators::vortex)

}  // namespace orvik::indicators::simd_indicators::by_asset::vortex
