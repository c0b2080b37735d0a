/*
 * Defines the by-options SuperTrend entry points on the shared true-range bands frame; one Frame
 * alias feeds both driver and definition, so they cannot drift apart.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/supertrend.hpp"

#include "indicators/simd_indicators/true_range_bands_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::supertrend {

using Frame = true_range_bands_frames::OptionsFrame<true_range_bands_frames::SuperTrend>;

using SuperTrendDriver = frames::OptionsDriverOf<Frame>;

ORVIK_DEFINE_BY_OPTIONS(indicators::supertrend, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::supertrend
