/*
 * Defines the by-options calculation of dx on the directional frame that di and dm also use, with
 * Kind::Dx as the template argument that selects its variant.
 */
#include "indicators/dx.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::dx {

using DxDriver = frames::OptionsDriverOf<directional_frames::OptionsFrame<directional_frames::Kind::Dx>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::dx, directional_frames::OptionsFrame<directional_frames::Kind::Dx>)

}  // namespace orvik::indicators::simd_indicators::by_option::dx
