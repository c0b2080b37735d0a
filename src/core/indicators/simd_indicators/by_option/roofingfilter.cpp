/*
 * Defines the by-options roofing filter entry points by joining the core to its SIMD frame, which
 * also supplies the driver type named here.
 */
#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/roofingfilter_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::roofingfilter {

using RoofingDriver = frames::OptionsDriverOf<roofingfilter_simd::Frame>;

ORVIK_DEFINE_BY_OPTIONS(indicators::roofingfilter, roofingfilter_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::roofingfilter
