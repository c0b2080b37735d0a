/*
 * Defines momentum for several periods through the shared lagged-difference macro, in the form
 * that treats each lane separately.
 */
#include "indicators/mom.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::mom {

ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_OPTIONS(indicators::mom, each_lane)

}  // namespace orvik::indicators::simd_indicators::by_option::mom
