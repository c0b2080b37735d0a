/*
 * Defines the by-asset entry points of highpass by giving the shared filter frame the high-pass
 * Filter; HighPassDriver here names that frame's driver.
 */
#include "indicators/highpass.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/filter_frames.hpp"
#include "indicators/simd_indicators/highpass_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::highpass {

using HighPassDriver = frames::AssetsDriverOf<filter_frames::AssetFrame<highpass_simd::Filter>>;

ORVIK_DEFINE_BY_ASSETS(indicators::highpass, filter_frames::AssetFrame<highpass_simd::Filter>)

}  // namespace orvik::indicators::simd_indicators::by_asset::highpass
