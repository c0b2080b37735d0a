/*
 * Instantiates the adxr batch on the frame template adx uses; at period 14, 40 bars give 40 - 42 +
 * 3 = 1 adxr value.
 */
#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/average_directional_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::adxr {

using AdxrDriver = frames::AssetsDriverOf<average_directional_frames::AssetsFrame<average_directional_frames::Adxr>>;

ORVIK_DEFINE_BY_ASSETS(indicators::adxr, average_directional_frames::AssetsFrame<average_directional_frames::Adxr>)

}  // namespace orvik::indicators::simd_indicators::by_asset::adxr
