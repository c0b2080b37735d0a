#include "indicators/rocr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::rocr {

using Frame = lagged_difference_frames::Frame<indicators::rocr::Rule>;
using RocrDriver = Frame::Driver;

ORVIK_DEFINE_BY_OPTIONS(indicators::rocr, Frame)

// Each lane's one-series fill, the path the Python form takes: the engine's
// pairs, turned to and from each lane's series, cost a fifth more on short
// series and gain nothing on long ones, where memory decides.
ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_OPTIONS_AS(indicators::rocr, lengths_first, indicator_by_options_one_series)

}  // namespace orvik::indicators::simd_indicators::by_option::rocr
