#pragma once
// Parabolic SAR of one series pair under 2, 4, 8 or 16 option pairs: the
// one-series calculation once per set, in the caller's order, each making its
// own checks (options, then length, then equal lengths); the first failing
// set decides the error. Every set's result is bit for bit its one-series
// call.
#include "indicators/psar.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::psar {
ORVIK_DECLARE_ONE_SERIES_BY_OPTIONS(indicators::psar)
}  // namespace orvik::indicators::simd_indicators::by_option::psar
