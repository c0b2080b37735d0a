/*
 * Defines the by-options NATR entry points from the shared true-range options frame, fixed to its
 * Natr lines; no arithmetic is done here.
 */
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/true_range_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::natr {

using NatrDriver = frames::OptionsDriverOf<true_range_frames::OptionsFrame<atr_simd::Lines::Natr>>;

// The frame type is spelled out here and in NatrDriver; change both together, or the alias names
// another frame's driver.
ORVIK_DEFINE_BY_OPTIONS(indicators::natr, true_range_frames::OptionsFrame<atr_simd::Lines::Natr>)

}  // namespace orvik::indicators::simd_indicators::by_option::natr
