#pragma once
// Annualised volatility of one series under 2, 4, 8 or 16 periods, each
// period in its own lane, a lane group sharing the ring of returns of its
// widest lane. The sets of the largest period give exactly the one-series
// values. A narrower set that ran before a wider one joined its group later
// lets that wider set's seeded returns (x / prev - 1) leave its window where
// the one-series calculation removes its own ((x - prev) / prev): its values
// can differ from that calculation in the last bits.
//
// The series length (for the longest period) is checked before any period.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/volatility.hpp"

namespace orvik::indicators::simd_indicators::by_option::volatility {
ORVIK_DECLARE_BY_OPTIONS(indicators::volatility)
}  // namespace orvik::indicators::simd_indicators::by_option::volatility
