#pragma once
// Aroon oscillator of one series set under 2, 4, 8 or 16 periods, the option sets
// advanced together in lanes that share each bar. On data without NaN every
// set's outputs and state are those of the one-series calculation with its
// period, bit for bit. The series against the longest period comes first
// (NotEnoughData, InvalidInputs), then each set's period in the caller's
// order (below 1 or NaN: InvalidOptions).
#include "indicators/aroonosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::aroonosc {
ORVIK_DECLARE_BY_OPTIONS(indicators::aroonosc)
}  // namespace orvik::indicators::simd_indicators::by_option::aroonosc
