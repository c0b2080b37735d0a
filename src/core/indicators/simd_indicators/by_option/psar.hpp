#pragma once
// Parabolic SAR of one series pair under 2, 4, 8 or 16 option pairs, the
// sets advanced together in lanes. Every set's outputs and state are bit for
// bit its one-series call.
//
// The checks in the order of the one-series calls set by set: the first
// set's options (InvalidOptions), then the series (too few bars
// NotEnoughData, unequal series InvalidInputs), then the other sets' options.
#include "indicators/psar.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::psar {
ORVIK_DECLARE_BY_OPTIONS(indicators::psar)
}  // namespace orvik::indicators::simd_indicators::by_option::psar
