#pragma once
// Linear regression of one series under 2, 4, 8 or 16 periods, each period in its
// own lane. Each set's values are those of the one-series calculation within
// the lanes' rounding (linreg_simd.hpp), and do not depend on the other sets.
//
// Lines [linreg, linregslope, linregintercept]; flags 0 and 1 select the optional lines.
// The series is tested against the longest set first, then every period
// (below 1 or NaN: InvalidOptions).
#include "indicators/linreg.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::linreg {
ORVIK_DECLARE_BY_OPTIONS(indicators::linreg)
}  // namespace orvik::indicators::simd_indicators::by_option::linreg
