#include "indicators/dpo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/dpo_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dpo {

ORVIK_DEFINE_BY_ASSETS(indicators::dpo, dpo_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::dpo
