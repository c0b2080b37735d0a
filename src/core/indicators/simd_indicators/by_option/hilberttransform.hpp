#pragma once
// Hilbert transform of one series under 2, 4, 8 or 16 option sets, each set
// in its own lane. The series length, for the set with the longest warm-up,
// is checked before any option (P + 8, a NaN period ignored in P). Each set's
// outputs are bit for bit those of the one-series calculation under that
// set, and its state continues exactly like the one-series state (its saved
// ring may stand in another rotation).
#include "indicators/hilberttransform.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::hilberttransform {
ORVIK_DECLARE_BY_OPTIONS(indicators::hilberttransform)
}  // namespace orvik::indicators::simd_indicators::by_option::hilberttransform
