#pragma once
// Triple exponential moving average of 2, 4, 8 or 16 assets under one period, the
// assets advanced together in lanes. Every asset's lines and state are bit
// for bit those of the one-series calculation over that asset.
//
// Lines [tema, dema, ema]. Unlike the one-series calculation, flag 0 selects
// `ema` and flag 1 `dema`. A period below 1 is NotEnoughData (its count of 0
// fails the length rule 3p − 2), a NaN period InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tema.hpp"

namespace orvik::indicators::simd_indicators::by_asset::tema {
ORVIK_DECLARE_BY_ASSETS(indicators::tema)
}  // namespace orvik::indicators::simd_indicators::by_asset::tema
