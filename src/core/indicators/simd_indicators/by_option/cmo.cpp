/*
 * Binds the cmo frame to the lane engine, which yields the by-options entry points; the
 * calculation itself stays in cmo_simd.
 */
#include "indicators/cmo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cmo_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::cmo {

using CmoDriver = frames::OptionsDriverOf<cmo_simd::Frame>;

ORVIK_DEFINE_BY_OPTIONS(indicators::cmo, cmo_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::cmo
