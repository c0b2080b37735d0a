/*
 * Defines the several-asset form of rocr by putting the core's own Rule into the shared
 * lagged-difference frame.
 */
#include "indicators/rocr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::rocr {

ORVIK_DEFINE_BY_ASSETS(indicators::rocr, lagged_difference_frames::Frame<indicators::rocr::Rule>)

}  // namespace orvik::indicators::simd_indicators::by_asset::rocr
