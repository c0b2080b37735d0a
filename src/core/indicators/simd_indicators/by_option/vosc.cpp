#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vosc.hpp"

#include "indicators/simd_indicators/two_count_frames.hpp"
#include "indicators/simd_indicators/vosc_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vosc {

using VoscDriver = frames::OptionsDriverOf<two_count_frames::OptionFrame<vosc_simd::OptionFrames>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::vosc, two_count_frames::OptionFrame<vosc_simd::OptionFrames>)

}  // namespace orvik::indicators::simd_indicators::by_option::vosc
