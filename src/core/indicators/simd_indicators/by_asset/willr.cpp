#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"
#include "indicators/willr.hpp"

#include "indicators/simd_indicators/willr_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::willr {

namespace core = indicators::willr;

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, willr_frames::Checks)

}  // namespace orvik::indicators::simd_indicators::by_asset::willr
