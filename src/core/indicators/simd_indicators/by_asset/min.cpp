/*
 * Defines the several-asset rolling minimum through the shared macro for extremes, which gets the
 * one-series core and the checks to apply.
 */
#include "indicators/min.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "indicators/simd_indicators/extreme_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::min {

namespace core = indicators::min;

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, extreme_frames::Checks)

}  // namespace orvik::indicators::simd_indicators::by_asset::min
