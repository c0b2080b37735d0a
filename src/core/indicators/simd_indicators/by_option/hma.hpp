#pragma once
// Hull moving average of one series under 2, 4, 8 or 16 periods, each period
// in its own lane with its own ring. As over several assets, the lanes round
// the outer weighted sum with one fused multiply-add per bar, so outputs and
// `weighted_sumsqrt` may differ from the one-series path in the last bits
// (never when floor(sqrt(p)) is a power of two).
//
// The series length (for the longest warm-up) is checked before any period.
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::hma {
ORVIK_DECLARE_BY_OPTIONS(indicators::hma)
}  // namespace orvik::indicators::simd_indicators::by_option::hma
