#include "indicators/md.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/md_simd.hpp"
#include "indicators/simd_indicators/one_series_frames.hpp"
#include "indicators/simd_indicators/period_window_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::md {

namespace core = indicators::md;

using Frame = period_window_frames::AssetFrame<md_simd::Frames>;
using MdDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

// The lanes up to core::kLanesUpTo; over longer windows each asset's
// one-series calculation, whose window stays in a nearer cache than a
// pack's windows side by side. The checks in the frame's order: every
// asset's length, then the period.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_lanes_or_one_series)
ORVIK_DEFINE_LANES_OR_EACH_BY_ASSETS_AS(core, Frame, indicator_by_assets_lanes_or_one_series,
                                        !core::beyond_lanes(options))

}  // namespace orvik::indicators::simd_indicators::by_asset::md
