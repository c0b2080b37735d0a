#pragma once
// Trend mode of one series under 2, 4, 8 or 16 values of α, each in its own
// lane. Every α is tested before the series' length (56 values). Every set
// starts at bar 56, so the whole run is one lane group of all the sets, with
// one homodyne step per bar for the group. Each set's outputs are bit for
// bit those of the one-series calculation, and its state continues exactly
// like the one-series state (its saved cyber-cycle rings stand in another
// rotation).
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trendmode.hpp"

namespace orvik::indicators::simd_indicators::by_option::trendmode {
ORVIK_DECLARE_BY_OPTIONS(indicators::trendmode)
}  // namespace orvik::indicators::simd_indicators::by_option::trendmode
