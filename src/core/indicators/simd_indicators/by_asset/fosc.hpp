#pragma once
// Forecast oscillator of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. Each asset's values are those of the one-series
// calculation within the lanes' rounding (linreg_simd.hpp), and do not depend
// on the other assets.
//
// Lines [fosc, tsf, linreg, linregslope, linregintercept]; flags 0 to 3 select the
// optional lines, which start a bar before fosc (their first cell comes from the
// scalar warm-up).
// Every asset's length is tested before the period: an empty asset with a
// period below 1 is NotEnoughData; a NaN period is InvalidOptions.
#include "indicators/fosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::fosc {
ORVIK_DECLARE_BY_ASSETS(indicators::fosc)
}  // namespace orvik::indicators::simd_indicators::by_asset::fosc
