#pragma once
// Roofing filter of one series under 2, 4, 8 or 16 option sets, each set in its
// own lane. The series length, for the set with the longest warm-up, is checked
// before any option. The length needed is that of the larger period, a NaN one
// ignored. Each set's outputs and state are bit for bit those of the one-series
// calculation under that set.
#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::roofingfilter {
ORVIK_DECLARE_BY_OPTIONS(indicators::roofingfilter)
}  // namespace orvik::indicators::simd_indicators::by_option::roofingfilter
