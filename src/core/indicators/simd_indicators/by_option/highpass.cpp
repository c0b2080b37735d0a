/*
 * Runs the high-pass filter under several option sets at once by plugging its lane filter into the
 * shared filter frame, which the macro turns into batch functions.
 */
#include "indicators/highpass.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/filter_frames.hpp"
#include "indicators/simd_indicators/highpass_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::highpass {

using HighPassDriver = frames::OptionsDriverOf<filter_frames::OptionFrame<highpass_simd::Filter>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::highpass, filter_frames::OptionFrame<highpass_simd::Filter>)

}  // namespace orvik::indicators::simd_indicators::by_option::highpass
