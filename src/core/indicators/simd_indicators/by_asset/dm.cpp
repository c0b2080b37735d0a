/*
 * Defines the by-asset entry points of dm from the shared directional frame, selected by Kind::Dm;
 * DmDriver names that same frame's driver.
 */
#include "indicators/dm.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dm {

using DmDriver = frames::AssetsDriverOf<directional_frames::AssetsFrame<directional_frames::Kind::Dm>>;

ORVIK_DEFINE_BY_ASSETS(indicators::dm, directional_frames::AssetsFrame<directional_frames::Kind::Dm>)

}  // namespace orvik::indicators::simd_indicators::by_asset::dm
