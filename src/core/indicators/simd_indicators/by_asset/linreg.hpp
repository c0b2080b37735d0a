#pragma once
// Linear regression of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. Each asset's values are those of the one-series
// calculation within the lanes' rounding (linreg_simd.hpp), and do not depend
// on the other assets.
//
// Lines [linreg, linregslope, linregintercept]; flags 0 and 1 select the optional lines.
// Every asset's length is tested before the period: an empty asset with a
// period below 1 is NotEnoughData; a NaN period is InvalidOptions.
#include "indicators/linreg.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::linreg {
ORVIK_DECLARE_BY_ASSETS(indicators::linreg)
}  // namespace orvik::indicators::simd_indicators::by_asset::linreg
