#pragma once
// Williams %R of one series under 2, 4, 8 or 16 periods, each period in its
// own lane. On finite data every set's outputs and state are those of the
// one-series calculation under that period, bit for bit, but for windows
// whose every low lies eps or more above every high (willr_simd.hpp). The
// series against the longest period comes before any period.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/willr.hpp"

namespace orvik::indicators::simd_indicators::by_option::willr {
ORVIK_DECLARE_BY_OPTIONS(indicators::willr)
}  // namespace orvik::indicators::simd_indicators::by_option::willr
