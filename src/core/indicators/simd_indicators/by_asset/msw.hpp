#pragma once
// MESA sine wave of 2, 4, 8 or 16 assets under one period, in lanes that sum
// every bar's window afresh. Every asset's length is tested before the
// period (a period below 1, or NaN, is InvalidOptions). The returned states
// are summed afresh over each asset's last window, so they continue the
// series as the one-series state does, up to rounding.
#include "indicators/msw.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::msw {
ORVIK_DECLARE_BY_ASSETS(indicators::msw)
}  // namespace orvik::indicators::simd_indicators::by_asset::msw
