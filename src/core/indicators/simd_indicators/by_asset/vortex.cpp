#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vortex.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"
#include "indicators/simd_indicators/vortex_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vortex {

namespace core = indicators::vortex;

using VortexDriver = frames::AssetsDriverOf<vortex_simd::Frame>;

ORVIK_DEFINE_BY_ASSETS(core, vortex_simd::Frame)

// Each asset's one-series calculation, the path the Python form takes: the
// frame's pass of a pair of lanes costs 0.9-1.0 of the separate loops on
// price walks, too little to choose it on that alone (where the watch finds
// small values, the lanes' history it replaced cost more than the separate
// loops). The checks in the frame's order: every asset's series, then the
// period.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_one_series)
ORVIK_DEFINE_LANES_OR_EACH_BY_ASSETS_AS(core, vortex_simd::Frame, indicator_by_assets_one_series, false)

}  // namespace orvik::indicators::simd_indicators::by_asset::vortex
