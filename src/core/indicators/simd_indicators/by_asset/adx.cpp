/*
 * Instantiates the adx batch for several assets from the shared directional frame; at period 14,
 * 28 bars give 28 - 28 + 1 = 1 adx value.
 */
#include "indicators/adx.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adx {

using AdxDriver = frames::AssetsDriverOf<average_directional_frames::AssetsFrame<average_directional_frames::Adx>>;

ORVIK_DEFINE_BY_ASSETS(indicators::adx, average_directional_frames::AssetsFrame<average_directional_frames::Adx>)

}  // namespace orvik::indicators::simd_indicators::by_asset::adx
