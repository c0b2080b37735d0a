/*
 * Defines the by-options calculation of di through the directional frame it shares with dm and dx;
 * Kind::Di is the only thing that sets it apart here.
 */
#include "indicators/di.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::di {

using DiDriver = frames::OptionsDriverOf<directional_frames::OptionsFrame<directional_frames::Kind::Di>>;

ORVIK_DEFINE_BY_OPTIONS(indicators::di, directional_frames::OptionsFrame<directional_frames::Kind::Di>)

}  // namespace orvik::indicators::simd_indicators::by_option::di
