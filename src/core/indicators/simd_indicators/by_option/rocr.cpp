#include "indicators/rocr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::rocr {

ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_OPTIONS(indicators::rocr, lengths_first)

}  // namespace orvik::indicators::simd_indicators::by_option::rocr
