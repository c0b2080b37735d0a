/*
 * Defines the by-asset entry points of di from the shared directional frame, selected by Kind::Di;
 * DiDriver names that same frame's driver.
 */
#include "indicators/di.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::di {

using DiDriver = frames::AssetsDriverOf<directional_frames::AssetsFrame<directional_frames::Kind::Di>>;

ORVIK_DEFINE_BY_ASSETS(indicators::di, directional_frames::AssetsFrame<directional_frames::Kind::Di>)

}  // namespace orvik::indicators::simd_indicators::by_asset::di
