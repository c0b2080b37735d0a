#pragma once
// Chandelier exit of one series set under 2, 4, 8 or 16 option sets, each
// set in its own lane. The series must serve the longest period (NotEnoughData,
// then InvalidInputs) before any set is judged; then a period below 1 or NaN,
// or a step at or below 0, is InvalidOptions. Flags 0 .. 3 select atr, tr,
// min, max. Every set's true range and average true range, and on windows
// without NaN all its outputs and its state, are bit for bit those of the
// one-series calculation under that set.
#include "indicators/chandelierexit.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::chandelierexit {
ORVIK_DECLARE_BY_OPTIONS(indicators::chandelierexit)
}  // namespace orvik::indicators::simd_indicators::by_option::chandelierexit
