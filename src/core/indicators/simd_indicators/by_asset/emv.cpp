/*
 * Defines the by-asset entry points of emv through the one-series macro, without a lane driver.
 */
#include "indicators/emv.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::emv {

ORVIK_DEFINE_EACH_BY_ASSETS(indicators::emv)

}  // namespace orvik::indicators::simd_indicators::by_asset::emv
