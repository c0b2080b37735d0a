#include "indicators/simd_indicators/by_asset/ultosc.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ultosc {

ORVIK_DEFINE_ONE_SERIES_BY_ASSETS(indicators::ultosc)

}  // namespace orvik::indicators::simd_indicators::by_asset::ultosc
