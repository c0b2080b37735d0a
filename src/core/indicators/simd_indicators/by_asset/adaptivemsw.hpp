#pragma once
// Adaptive MESA sine wave of 2, 4, 8 or 16 assets, advanced together in
// lanes. Every asset needs 23 values, all tested before any work. A lane
// differs from the one-series calculation only through lane_atan in the
// homodyne period (its last bits, and the window length where sp + 0.5 lies
// within them of a whole number).
#include "indicators/adaptivemsw.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adaptivemsw {
ORVIK_DECLARE_BY_ASSETS(indicators::adaptivemsw)
}  // namespace orvik::indicators::simd_indicators::by_asset::adaptivemsw
