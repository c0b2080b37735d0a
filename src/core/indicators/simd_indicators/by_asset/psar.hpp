#pragma once
// Parabolic SAR of 2, 4, 8 or 16 assets under one option pair: the
// one-series calculation once per asset, in the caller's order, each making
// its own checks (options, then length, then equal lengths); the first
// failing asset decides the error. Every asset's result is bit for bit its
// one-series call.
#include "indicators/psar.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::psar {
ORVIK_DECLARE_ONE_SERIES_BY_ASSETS(indicators::psar)
}  // namespace orvik::indicators::simd_indicators::by_asset::psar
