/*
 * Repeats the one-series true range asset by asset, with no frame or driver of its own.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tr.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::tr {

ORVIK_DEFINE_EACH_BY_ASSETS(indicators::tr)

}  // namespace orvik::indicators::simd_indicators::by_asset::tr
