#pragma once
// Chaikin money flow of 2, 4, 8 or 16 assets under one period, advanced
// together in lanes. The data is checked before the period, unlike the
// one-series call: each asset in the caller's order, a high series not longer
// than the period NotEnoughData, then a series of another length
// InvalidInputs; then the period. Every asset's outputs and state (its ring's
// slot order included) are bit for bit those of the one-series calculation.
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::chaikinmf {
ORVIK_DECLARE_BY_ASSETS(indicators::chaikinmf)
}  // namespace orvik::indicators::simd_indicators::by_asset::chaikinmf
