#pragma once
// Forecast oscillator of one series under 2, 4, 8 or 16 periods, each period in its
// own lane. Each set's values are those of the one-series calculation within
// the lanes' rounding (linreg_simd.hpp), and do not depend on the other sets.
//
// Lines [fosc, tsf, linreg, linregslope, linregintercept]; flags 0 to 3 select the
// optional lines, which start a bar before fosc (their first cell comes from the
// scalar warm-up).
// The series is tested against the longest set first, then every period
// (below 1 or NaN: InvalidOptions).
#include "indicators/fosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::fosc {
ORVIK_DECLARE_BY_OPTIONS(indicators::fosc)
}  // namespace orvik::indicators::simd_indicators::by_option::fosc
