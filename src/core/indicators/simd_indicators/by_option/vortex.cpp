/*
 * Builds the entry points for several periods from vortex_simd::Frame alone, which also determines
 * the driver type named here.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vortex.hpp"

#include "indicators/simd_indicators/vortex_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vortex {

using VortexDriver = frames::OptionsDriverOf<vortex_simd::Frame>;

ORVIK_DEFINE_BY_OPTIONS(indicators::vortex, vortex_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::vortex
