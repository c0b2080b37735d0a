/*
 * Runs one series set under several periods through the shared true-range frame, with Lines::Atr
 * selecting the output; alias and entry points use the same frame.
 */
#include "indicators/atr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/true_range_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::atr {

using AtrDriver = frames::OptionsDriverOf<true_range_frames::OptionsFrame<atr_simd::Lines::Atr>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::atr, true_range_frames::OptionsFrame<atr_simd::Lines::Atr>)

}  // namespace orvik::indicators::simd_indicators::by_option::atr
