#pragma once
// Ultimate oscillator of one series set under 2, 4, 8 or 16 option sets: the
// series against the longest long period, then every option set, then the
// one-series calculation per option set in the caller's order.
#include "indicators/ultosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::ultosc {

ORVIK_DECLARE_ONE_SERIES_BY_OPTIONS(indicators::ultosc)

}  // namespace orvik::indicators::simd_indicators::by_option::ultosc
