/*
 * Defines the several-asset rate of change through the shared lagged-difference macro, with
 * lengths tested before the period.
 */
#include "indicators/roc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::roc {

ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_ASSETS(indicators::roc, lengths_first)

}  // namespace orvik::indicators::simd_indicators::by_asset::roc
