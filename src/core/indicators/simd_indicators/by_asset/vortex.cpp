#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vortex.hpp"

#include "indicators/simd_indicators/vortex_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vortex {

using VortexDriver = frames::AssetsDriverOf<vortex_simd::Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::vortex, vortex_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::vortex
