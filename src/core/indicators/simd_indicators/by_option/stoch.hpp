#pragma once
// The stochastic oscillator of one series under 2, 4, 8 or 16 sets of
// periods, each set seeded on the one-series warm-up, then advanced together
// in lanes. On data without NaN every set's outputs and state are those of
// the one-series calculation under that set, bit for bit. The series
// against the longest set comes before any set's options.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stoch.hpp"

namespace orvik::indicators::simd_indicators::by_option::stoch {
ORVIK_DECLARE_BY_OPTIONS(indicators::stoch)
}  // namespace orvik::indicators::simd_indicators::by_option::stoch
