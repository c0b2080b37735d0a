#pragma once
// Williams accumulation/distribution of 2, 4, 8 or 16 assets, advanced
// together in lanes. Every asset's outputs and state are bit for bit those of
// the one-series calculation over that asset, whatever lane it runs in.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wad.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wad {
ORVIK_DECLARE_BY_ASSETS(indicators::wad)
}  // namespace orvik::indicators::simd_indicators::by_asset::wad
