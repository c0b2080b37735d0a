#pragma once
// Cyber cycle of 2, 4, 8 or 16 assets under one α, the assets advanced
// together in lanes. α is checked before the assets' lengths. Each asset is
// seeded over its first seven bars as the one-series call seeds it; its
// outputs are bit for bit those of the one-series calculation, and its state
// continues exactly like the one-series state (its saved rings may stand in
// another rotation).
#include "indicators/cybercycle.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cybercycle {
ORVIK_DECLARE_BY_ASSETS(indicators::cybercycle)
}  // namespace orvik::indicators::simd_indicators::by_asset::cybercycle
