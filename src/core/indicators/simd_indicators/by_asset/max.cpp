#include "indicators/max.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/extreme_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::max {

namespace core = indicators::max;

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, extreme_frames::Checks)

}  // namespace orvik::indicators::simd_indicators::by_asset::max
