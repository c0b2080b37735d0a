#pragma once
// Chaikin money flow of one series set under 2, 4, 8 or 16 periods, each
// period in its own lane. The series must be longer than the largest period,
// and of one length, before any period is judged; then the periods in the
// caller's order. Every set's outputs and state (its ring's slot order
// included) are bit for bit those of the one-series calculation under its
// period: a window whose volumes sum to 0 gives the same NaN or infinity.
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::chaikinmf {
ORVIK_DECLARE_BY_OPTIONS(indicators::chaikinmf)
}  // namespace orvik::indicators::simd_indicators::by_option::chaikinmf
