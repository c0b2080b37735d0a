#pragma once
// Keltner channel of 2, 4, 8 or 16 assets under one option set: the one-series
// calculation once per asset, in the caller's order.
//
// The first asset whose calculation fails decides the error; since the
// calculation tests the options first, bad options are InvalidOptions whatever
// the data. Flags 0, 1 select atr, tr.
#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel {
ORVIK_DECLARE_BY_ASSETS(indicators::keltnerchannel)
}  // namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel
