#include "indicators/simd_indicators/by_asset/cci.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cci {

ORVIK_DEFINE_ONE_SERIES_BY_ASSETS(indicators::cci)

}  // namespace orvik::indicators::simd_indicators::by_asset::cci
