#pragma once
// The Fisher transform of 2, 4, 8 or 16 assets under one period, advanced
// together in lanes. Each asset's high is checked against the period, then
// its low against its high, asset by asset; the period after all of them.
// Each asset is seeded over its first `period` bars as the one-series call
// seeds it. A lane differs from the one-series calculation only through
// lane_ln, in the last bits of fisher and its signal.
#include "indicators/fisher.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::fisher {
ORVIK_DECLARE_BY_ASSETS(indicators::fisher)
}  // namespace orvik::indicators::simd_indicators::by_asset::fisher
