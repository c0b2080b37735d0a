#pragma once
// ADXR of one series set under 2, 4, 8 or 16 periods, the option sets advanced
// together in lanes. Every set's outputs and state are bit for bit those of
// the one-series calculation under its period.
//
// Fewer highs than the longest period needs (NotEnoughData), unequal series
// (InvalidInputs), then, set by set, a period below 1 or NaN (InvalidOptions).
#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::adxr {
ORVIK_DECLARE_BY_OPTIONS(indicators::adxr)
}  // namespace orvik::indicators::simd_indicators::by_option::adxr
