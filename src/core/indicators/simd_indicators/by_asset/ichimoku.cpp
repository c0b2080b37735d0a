#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/by_asset/ichimoku.hpp"
#include "indicators/simd_indicators/ichimoku_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ichimoku {

// The lane engine's frame: every asset's trackers stepped in lanes.
ORVIK_DEFINE_BY_ASSETS(core, Frame)

// Each asset's one-series call after the frame's checks: the path the
// Python form takes, its van Herk / Gil-Werman extremes costing less than
// the lanes' rescans.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_one_series)
ORVIK_DEFINE_EXTREME_BY_ASSETS_AS(core, ichimoku_frames::Checks, indicator_by_assets_one_series)

}  // namespace orvik::indicators::simd_indicators::by_asset::ichimoku
