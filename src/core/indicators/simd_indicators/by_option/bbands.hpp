#pragma once
// Bollinger Bands of one series under 2, 4, 8 or 16 option pairs, each pair
// in its own lane. The seeds fuse each square into the sum, where the
// one-series calculation rounds it first: the middle band is bit for bit
// that calculation's, the outer bands and the saved sum of squares can
// differ from it in the last bits.
//
// The series length (for the longest period) is checked before any option.
#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::bbands {
ORVIK_DECLARE_BY_OPTIONS(indicators::bbands)
}  // namespace orvik::indicators::simd_indicators::by_option::bbands
