#pragma once
// Hilbert transform of 2, 4, 8 or 16 assets under one option set, the assets
// advanced together in lanes. Every asset's length is checked before the
// options, unlike the one-series call: the length needed (P + 8) comes from
// the unchecked periods, a NaN one ignored. Each asset's outputs are bit for
// bit those of the one-series calculation, and its state continues exactly
// like the one-series state (its saved ring may stand in another rotation).
#include "indicators/hilberttransform.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::hilberttransform {
ORVIK_DECLARE_BY_ASSETS(indicators::hilberttransform)
}  // namespace orvik::indicators::simd_indicators::by_asset::hilberttransform
