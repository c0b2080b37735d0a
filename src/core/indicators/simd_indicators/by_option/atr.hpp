#pragma once
// Average true range of one series set under 2, 4, 8 or 16 periods, each
// period in its own lane with its own factor pair. Every set's outputs and
// state are bit for bit those of the one-series calculation under its period.
//
// The series are checked against the longest period (NotEnoughData, then
// InvalidInputs) before any period; a period below 1 or NaN is then
// InvalidOptions. Flag 0 selects `tr` for every set.
#include "indicators/atr.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::atr {
ORVIK_DECLARE_BY_OPTIONS(indicators::atr)
}  // namespace orvik::indicators::simd_indicators::by_option::atr
