#pragma once
// MAMA of one series under 2, 4, 8 or 16 pairs of limits, each lane with its
// own pair. The series needs 23 values, tested before any pair. Every set
// starts at bar 23, so the whole run is one lane group of all the sets. A
// lane's values differ from the one-series calculation only through
// lane_atan (the period's and the phase's arctangents).
#include "indicators/mama.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::mama {
ORVIK_DECLARE_BY_OPTIONS(indicators::mama)
}  // namespace orvik::indicators::simd_indicators::by_option::mama
