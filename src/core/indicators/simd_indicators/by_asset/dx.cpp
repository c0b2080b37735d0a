/*
 * Defines the by-asset entry points of dx from the shared directional frame, selected by Kind::Dx;
 * DxDriver names that same frame's driver.
 */
#include "indicators/dx.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dx {

using DxDriver = frames::AssetsDriverOf<directional_frames::AssetsFrame<directional_frames::Kind::Dx>>;

ORVIK_DEFINE_BY_ASSETS(indicators::dx, directional_frames::AssetsFrame<directional_frames::Kind::Dx>)

}  // namespace orvik::indicators::simd_indicators::by_asset::dx
