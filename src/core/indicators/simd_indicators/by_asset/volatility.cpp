/*
 * Runs annualised volatility over several assets by handing volatility_simd's frame to the
 * by-assets entry points and the driver alias.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/volatility.hpp"

#include "indicators/simd_indicators/volatility_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::volatility {

using VolatilityDriver = frames::AssetsDriverOf<volatility_simd::Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::volatility, volatility_simd::Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::volatility
