#pragma once
// Hull moving average of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. The lanes round the outer weighted sum with
// one fused multiply-add per bar where the one-series path rounds twice, so
// outputs and `weighted_sumsqrt` may differ from it in the last bits (never
// when floor(sqrt(p)) is a power of two); every other value is bit for bit
// the same.
//
// The lengths of all assets are checked before the period, unlike the
// one-series call.
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::hma {
ORVIK_DECLARE_BY_ASSETS(indicators::hma)
}  // namespace orvik::indicators::simd_indicators::by_asset::hma
