#pragma once
// Accumulation/distribution line of 2, 4, 8 or 16 assets, advanced together
// in lanes. Each asset in the caller's order: an empty high series is
// NotEnoughData, then a series of another length InvalidInputs; the first
// failure decides. Every lane starts at 0.0 at its asset's first bar and
// takes the one-series range guard, but rounds the product of multiplier and
// volume before adding it, so its values may differ from the one-series line
// in the last bits. The states continue on the one-series step.
#include "indicators/ad.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ad {
ORVIK_DECLARE_BY_ASSETS(indicators::ad)
}  // namespace orvik::indicators::simd_indicators::by_asset::ad
