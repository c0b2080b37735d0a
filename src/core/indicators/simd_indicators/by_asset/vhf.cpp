#include "indicators/vhf.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/donchian_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vhf {

namespace core = indicators::vhf;

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, donchian_frames::FilterChecks)

}  // namespace orvik::indicators::simd_indicators::by_asset::vhf
