#pragma once
// SuperTrend of one series set under 2, 4, 8 or 16 option sets, each in its own
// lane with its own factors and step. Every set's outputs and state are bit for
// bit those of the one-series calculation under its options.
//
// The series are checked against the longest period (NotEnoughData, then
// InvalidInputs) before any option; then, set by set, a period below 1 or NaN,
// or a step at or below 0, is InvalidOptions. Flags 0, 1, 2 select atr, tr,
// medprice for every set.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/supertrend.hpp"

namespace orvik::indicators::simd_indicators::by_option::supertrend {
ORVIK_DECLARE_BY_OPTIONS(indicators::supertrend)
}  // namespace orvik::indicators::simd_indicators::by_option::supertrend
