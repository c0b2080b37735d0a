#include "indicators/marketfi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::marketfi {

// Each bar stands alone, so lanes would share nothing: each asset's one-series
// call, whose loop takes four bars to an instruction.
ORVIK_DEFINE_EACH_BY_ASSETS(indicators::marketfi)

}  // namespace orvik::indicators::simd_indicators::by_asset::marketfi
