#pragma once
// Stochastic RSI of one series under 2, 4, 8 or 16 periods: each option set
// seeded on the one-series path, then advanced in its own lane with its own
// window and factors. Without NaN in the RSI windows every set's outputs and
// state are bit for bit those of the one-series calculation under its
// period. The series length (2p + 1 for the longest period) is checked
// before any period; a period below 1 or NaN is then InvalidOptions. Flag 0
// selects the `rsi` line of every set.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stochrsi.hpp"

namespace orvik::indicators::simd_indicators::by_option::stochrsi {
ORVIK_DECLARE_BY_OPTIONS(indicators::stochrsi)
}  // namespace orvik::indicators::simd_indicators::by_option::stochrsi
