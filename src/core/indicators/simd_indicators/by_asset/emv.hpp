#pragma once
// Ease of movement of 2, 4, 8 or 16 assets, one asset after the other:
// the one-series calculation already takes two bars per vector step, which
// lanes across assets could not beat. The first failing asset, in the
// caller's order, decides the error and no partial result is returned.
#include "indicators/emv.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::emv {
ORVIK_DECLARE_BY_ASSETS(indicators::emv)
}  // namespace orvik::indicators::simd_indicators::by_asset::emv
