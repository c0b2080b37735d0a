#pragma once
// Chaikin oscillator of 2, 4, 8 or 16 assets under one option set, advanced
// together in lanes. The data is checked before the options, unlike the
// one-series call: each asset in the caller's order, a high series shorter
// than L NotEnoughData, then a series of another length InvalidInputs; then
// the options. Each asset's warm-up (bars 0 .. L − 2) runs on the one-series
// path; from bar L − 1 on its line takes the lanes' accumulation (the product
// rounded before the addition, the one-series range guard), so values may
// differ from the one-series call in the last bits. The averages round as on
// the one-series path, and the states continue on the one-series step.
#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adosc {
ORVIK_DECLARE_BY_ASSETS(indicators::adosc)
}  // namespace orvik::indicators::simd_indicators::by_asset::adosc
