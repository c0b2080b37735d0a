#include "indicators/simd_indicators/by_option/adosc.hpp"

#include "indicators/simd_indicators/two_count_frames.hpp"
#include "indicators/simd_indicators/adosc_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::adosc {

ORVIK_DEFINE_BY_OPTIONS(indicators::adosc, two_count_frames::OptionFrame<adosc_simd::OptionFrames>)

}  // namespace orvik::indicators::simd_indicators::by_option::adosc
