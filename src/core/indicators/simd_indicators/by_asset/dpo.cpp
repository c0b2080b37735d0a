/*
 * Defines the by-asset entry points of dpo from the frame in dpo_simd, whose driver DpoDriver
 * names.
 */
#include "indicators/dpo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/dpo_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dpo {

using DpoDriver = frames::AssetsDriverOf<dpo_simd::Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::dpo, dpo_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::dpo
