/*
 * Builds the entry points for several option sets from ultosc_simd::Frame alone, which also
 * determines the driver type named here.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/ultosc.hpp"

#include "indicators/simd_indicators/ultosc_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::ultosc {

using UltoscDriver = frames::OptionsDriverOf<ultosc_simd::Frame>;

ORVIK_DEFINE_BY_OPTIONS(indicators::ultosc, ultosc_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::ultosc
