#pragma once
// Rolling standard deviation (and on request the window mean) of one series
// under 2, 4, 8 or 16 periods, each period in its own lane. Seeded and
// stepped as the one-series calculation, so every set's outputs and state are
// bit for bit those of that calculation under its period.
//
// The series length (for the longest period) is checked before any period.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stddev.hpp"

namespace orvik::indicators::simd_indicators::by_option::stddev {
ORVIK_DECLARE_BY_OPTIONS(indicators::stddev)
}  // namespace orvik::indicators::simd_indicators::by_option::stddev
