#pragma once
// Klinger volume oscillator of 2, 4, 8 or 16 assets under one option set,
// the assets advanced together in lanes. Every asset's data is checked
// before the options; each asset's outputs and state are bit for bit those
// of the one-series calculation.
#include "indicators/kvo.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::kvo {
ORVIK_DECLARE_BY_ASSETS(indicators::kvo)
}  // namespace orvik::indicators::simd_indicators::by_asset::kvo
