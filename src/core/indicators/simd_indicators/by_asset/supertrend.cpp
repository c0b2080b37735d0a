/*
 * Runs SuperTrend over a batch of assets through the shared true-range bands frame, from which
 * both the driver alias and the entry points are built.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/supertrend.hpp"

#include "indicators/simd_indicators/true_range_bands_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::supertrend {

using Frame = true_range_bands_frames::AssetsFrame<true_range_bands_frames::SuperTrend, false>;

using SuperTrendDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::supertrend, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::supertrend
