#pragma once
// Rolling standard deviation (and on request the window mean) of 2, 4, 8 or
// 16 assets under one period, the assets advanced together in lanes. The
// seeds add rounded squares (all assets in one pass), where the one-series
// calculation fuses them, so deviations can differ from it in the last bits;
// the per-bar step is the one-series step.
//
// Every asset's length is checked before the period: an asset of no more
// values than the period is NotEnoughData even under a period below 1.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stddev.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stddev {
ORVIK_DECLARE_BY_ASSETS(indicators::stddev)
}  // namespace orvik::indicators::simd_indicators::by_asset::stddev
