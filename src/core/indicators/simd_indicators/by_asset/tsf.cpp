/*
 * Forecasts several assets in lanes through the shared regression frame; TsfLines is what sets
 * this indicator apart from others using that frame.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tsf.hpp"

#include "indicators/simd_indicators/regression_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::tsf {

using TsfDriver = frames::AssetsDriverOf<regression_frames::Frame<indicators::tsf::TsfLines>>;

ORVIK_DEFINE_BY_ASSETS(indicators::tsf, regression_frames::Frame<indicators::tsf::TsfLines>)

}  // namespace orvik::indicators::simd_indicators::by_asset::tsf
