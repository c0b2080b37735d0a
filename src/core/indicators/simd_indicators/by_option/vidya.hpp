#pragma once
// Variable index dynamic average of one series under 2, 4, 8 or 16 option
// sets, each in its own lane. The series is checked for the longest long
// period before any option is judged. Every set's outputs and state are bit
// for bit those of the one-series calculation under that set.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vidya.hpp"

namespace orvik::indicators::simd_indicators::by_option::vidya {
ORVIK_DECLARE_BY_OPTIONS(indicators::vidya)
}  // namespace orvik::indicators::simd_indicators::by_option::vidya
