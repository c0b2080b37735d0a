/*
 * Defines the by-options calculation of dm through the directional frame shared with di and dx, so
 * a change to that frame reaches all three.
 */
#include "indicators/dm.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::dm {

using DmDriver = frames::OptionsDriverOf<directional_frames::OptionsFrame<directional_frames::Kind::Dm>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::dm, directional_frames::OptionsFrame<directional_frames::Kind::Dm>)

}  // namespace orvik::indicators::simd_indicators::by_option::dm
