#pragma once
// Klinger volume oscillator of one series set under 2, 4, 8 or 16 option
// sets, each set in its own lane. The series (for the longest long period)
// are checked before any set; every set's outputs and state are bit for bit
// those of the one-series calculation under that set.
#include "indicators/kvo.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::kvo {
ORVIK_DECLARE_BY_OPTIONS(indicators::kvo)
}  // namespace orvik::indicators::simd_indicators::by_option::kvo
