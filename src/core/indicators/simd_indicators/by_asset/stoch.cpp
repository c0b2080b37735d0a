#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/stoch.hpp"

#include "indicators/simd_indicators/stoch_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stoch {

namespace core = indicators::stoch;

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, stoch_frames::Checks)

}  // namespace orvik::indicators::simd_indicators::by_asset::stoch
