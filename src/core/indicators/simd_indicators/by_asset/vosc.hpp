#pragma once
// Volume oscillator of 2, 4, 8 or 16 volume series under one option set, the
// assets advanced together in lanes. Every asset's length is checked before
// the options; each asset's outputs and state are bit for bit those of the
// one-series calculation.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vosc.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vosc {
ORVIK_DECLARE_BY_ASSETS(indicators::vosc)
}  // namespace orvik::indicators::simd_indicators::by_asset::vosc
