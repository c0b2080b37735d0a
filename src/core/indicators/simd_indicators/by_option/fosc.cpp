/*
 * Defines the by-options forecast oscillator by giving the shared regression frame the FoscLines
 * policy, which picks the lines this indicator writes.
 */
#include "indicators/fosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/regression_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::fosc {

using FoscDriver = frames::OptionsDriverOf<regression_frames::Frame<indicators::fosc::FoscLines>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::fosc, regression_frames::Frame<indicators::fosc::FoscLines>)

}  // namespace orvik::indicators::simd_indicators::by_option::fosc
