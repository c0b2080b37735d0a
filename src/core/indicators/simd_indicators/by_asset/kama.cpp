/*
 * Builds the adaptive average's asset-by-asset entry points from the shared period frame, with
 * kama_simd::Lines supplying what is particular to this indicator.
 */
#include "indicators/kama.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/kama_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::kama {

using KamaDriver = frames::AssetsDriverOf<adaptive_frames::PeriodFrame<kama_simd::Lines>>;

ORVIK_DEFINE_BY_ASSETS(indicators::kama, adaptive_frames::PeriodFrame<kama_simd::Lines>)

}  // namespace orvik::indicators::simd_indicators::by_asset::kama
