/*
 * Runs one series set under several option sets by giving the adosc kernels to the shared
 * two-count frame; the driver alias and the entry points must name the same frame.
 */
#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/adosc_simd.hpp"
#include "indicators/simd_indicators/two_count_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::adosc {

using AdoscDriver = frames::OptionsDriverOf<two_count_frames::OptionFrame<adosc_simd::OptionFrames>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::adosc, two_count_frames::OptionFrame<adosc_simd::OptionFrames>)

}  // namespace orvik::indicators::simd_indicators::by_option::adosc
