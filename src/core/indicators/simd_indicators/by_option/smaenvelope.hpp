#pragma once
// SMA envelope of one series under 2, 4, 8 or 16 option sets, each set in its
// own lane. The series length (for the longest period) is checked before any
// option; every set's bands and state are bit for bit those of the one-series
// calculation under that set.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/smaenvelope.hpp"

namespace orvik::indicators::simd_indicators::by_option::smaenvelope {
ORVIK_DECLARE_BY_OPTIONS(indicators::smaenvelope)
}  // namespace orvik::indicators::simd_indicators::by_option::smaenvelope
