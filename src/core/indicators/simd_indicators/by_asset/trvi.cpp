/*
 * Runs the true range volatility of several assets by giving trvi_simd's frames to the shared
 * EMA-period asset frame, which yields driver and entry points alike.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trvi.hpp"

#include "indicators/simd_indicators/ema_period_frames.hpp"
#include "indicators/simd_indicators/trvi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trvi {

using TrviDriver = frames::AssetsDriverOf<ema_period_frames::AssetFrame<trvi_simd::Frames>>;

ORVIK_DEFINE_BY_ASSETS(indicators::trvi, ema_period_frames::AssetFrame<trvi_simd::Frames>)

}  // namespace orvik::indicators::simd_indicators::by_asset::trvi
