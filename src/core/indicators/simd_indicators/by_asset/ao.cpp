#include "indicators/simd_indicators/by_asset/ao.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ao {

ORVIK_DEFINE_ONE_SERIES_BY_ASSETS(indicators::ao)

}  // namespace orvik::indicators::simd_indicators::by_asset::ao
