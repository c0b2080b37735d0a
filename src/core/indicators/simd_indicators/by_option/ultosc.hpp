#pragma once
// Ultimate oscillator of one series set under 2, 4, 8 or 16 option sets: the
// series against the longest long period, then every option set; each set
// seeded on the one-series path, then all advanced in lanes.
#include "indicators/ultosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::ultosc {

ORVIK_DECLARE_BY_OPTIONS(indicators::ultosc)

}  // namespace orvik::indicators::simd_indicators::by_option::ultosc
