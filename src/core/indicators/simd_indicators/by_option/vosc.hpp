#pragma once
// Volume oscillator of one volume series under 2, 4, 8 or 16 option sets,
// each set in its own lane. The series length (for the longest long period)
// is checked before any set; every set's outputs and state are bit for bit
// those of the one-series calculation under that set.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vosc.hpp"

namespace orvik::indicators::simd_indicators::by_option::vosc {
ORVIK_DECLARE_BY_OPTIONS(indicators::vosc)
}  // namespace orvik::indicators::simd_indicators::by_option::vosc
