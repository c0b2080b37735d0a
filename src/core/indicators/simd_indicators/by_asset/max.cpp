#include "indicators/max.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/extreme_frames.hpp"
#include "indicators/simd_indicators/max_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::max {

namespace core = indicators::max;
using Frame = extreme_frames::ByAssets<core::Side, MaxDriver>;

// The engine's lanes: every asset's tracker primed from its first value and
// stepped by MaxDriver.
ORVIK_DEFINE_BY_ASSETS(core, Frame)

// Each asset's one-series calculation after the same checks.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_one_series)
ORVIK_DEFINE_EXTREME_BY_ASSETS_AS(core, extreme_frames::Checks, indicator_by_assets_one_series)

}  // namespace orvik::indicators::simd_indicators::by_asset::max
