#pragma once
// Homodyne discriminator of 2, 4, 8 or 16 assets, advanced together in lanes.
// Every asset needs 23 values, all tested before any work. A lane's values
// differ from the one-series calculation only through lane_atan (the last
// bits of the period and what follows from it); its state continues the
// series as the one-series state does, though its rings stand at the
// positions of its last run.
#include "indicators/homodynediscriminator.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::homodynediscriminator {
ORVIK_DECLARE_BY_ASSETS(indicators::homodynediscriminator)
}  // namespace orvik::indicators::simd_indicators::by_asset::homodynediscriminator
