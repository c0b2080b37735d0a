#include "indicators/roc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/lagged_difference_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::roc {

using Frame = lagged_difference_frames::Frame<indicators::roc::Rule>;
using RocDriver = Frame::Driver;

ORVIK_DEFINE_BY_OPTIONS(indicators::roc, Frame)

// Each lane's one-series fill, the path the Python form takes: a bar is a
// few operations on two values of one series, less than turning the
// engine's pairs to and from each lane's series costs on short series; on
// long ones memory decides, and the pairs gain nothing.
ORVIK_DEFINE_LAGGED_DIFFERENCE_BY_OPTIONS_AS(indicators::roc, lengths_first, indicator_by_options_one_series)

}  // namespace orvik::indicators::simd_indicators::by_option::roc
