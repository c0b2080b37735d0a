/*
 * Builds the Hull average's batch over periods from the frame defined beside its lane code, which
 * also yields the driver.
 */
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/hma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::hma {

using HmaDriver = frames::OptionsDriverOf<hma_simd::Frame>;

ORVIK_DEFINE_BY_OPTIONS(indicators::hma, hma_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::hma
