#pragma once
// Time series forecast of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. Each asset's values are those of the one-series
// calculation within the lanes' rounding (linreg_simd.hpp), and do not depend
// on the other assets.
//
// Lines [tsf, linreg, linregslope, linregintercept]; flags 0 to 2 select the optional lines.
// Every asset's length is tested before the period: an empty asset with a
// period below 1 is NotEnoughData; a NaN period is InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tsf.hpp"

namespace orvik::indicators::simd_indicators::by_asset::tsf {
ORVIK_DECLARE_BY_ASSETS(indicators::tsf)
}  // namespace orvik::indicators::simd_indicators::by_asset::tsf
