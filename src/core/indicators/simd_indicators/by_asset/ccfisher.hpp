#pragma once
// The cyber-cycle Fisher transform of 2, 4, 8 or 16 assets under one α,
// advanced together in lanes. α is checked before the assets' lengths (56
// values each); each asset is seeded over bars 0 .. 55 as the one-series
// call seeds it, which writes every line's first cell. A lane differs from
// the one-series calculation through lane_atan (the homodyne period), the
// fused val1 and lane_ln (the Fisher value), in the last bits.
#include "indicators/ccfisher.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ccfisher {
ORVIK_DECLARE_BY_ASSETS(indicators::ccfisher)
}  // namespace orvik::indicators::simd_indicators::by_asset::ccfisher
