#pragma once
// Cyber cycle of one series under 2, 4, 8 or 16 values of α, each in its own
// lane. Every α is checked before the series' length. The warm-up (bars 0 to
// 5) does not depend on α: every lane is seeded with it and the lanes
// compute bar 6 on, all in one run. Each set's outputs are bit for bit those
// of the one-series calculation, and its state continues exactly like the
// one-series state (its saved rings stand in another rotation).
#include "indicators/cybercycle.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::cybercycle {
ORVIK_DECLARE_BY_OPTIONS(indicators::cybercycle)
}  // namespace orvik::indicators::simd_indicators::by_option::cybercycle
