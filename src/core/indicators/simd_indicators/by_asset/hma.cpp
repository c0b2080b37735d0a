/*
 * Builds the Hull average's asset-by-asset entry points by handing the frame from hma_simd.hpp to
 * the shared batch macro.
 */
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/hma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::hma {

using HmaDriver = frames::AssetsDriverOf<hma_simd::Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::hma, hma_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::hma
