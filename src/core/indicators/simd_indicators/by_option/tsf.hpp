#pragma once
// Time series forecast of one series under 2, 4, 8 or 16 periods, each period in its
// own lane. Each set's values are those of the one-series calculation within
// the lanes' rounding (linreg_simd.hpp), and do not depend on the other sets.
//
// Lines [tsf, linreg, linregslope, linregintercept]; flags 0 to 2 select the optional lines.
// The series is tested against the longest set first, then every period
// (below 1 or NaN: InvalidOptions).
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tsf.hpp"

namespace orvik::indicators::simd_indicators::by_option::tsf {
ORVIK_DECLARE_BY_OPTIONS(indicators::tsf)
}  // namespace orvik::indicators::simd_indicators::by_option::tsf
