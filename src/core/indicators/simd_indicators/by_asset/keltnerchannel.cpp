#include "indicators/simd_indicators/by_asset/keltnerchannel.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel {

ORVIK_DEFINE_EACH_BY_ASSETS(indicators::keltnerchannel)

}  // namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel
