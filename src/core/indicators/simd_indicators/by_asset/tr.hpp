#pragma once
// True range of 2, 4, 8 or 16 assets: the one-series calculation once per
// asset (a bar needs nothing but itself and the previous close, so lanes
// would gain nothing). Assets may differ in length; the first failing asset,
// in the caller's order, decides the error and no partial result is returned.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tr.hpp"

namespace orvik::indicators::simd_indicators::by_asset::tr {
ORVIK_DECLARE_BY_ASSETS(indicators::tr)
}  // namespace orvik::indicators::simd_indicators::by_asset::tr
