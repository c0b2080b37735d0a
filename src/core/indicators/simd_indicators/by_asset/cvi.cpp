/*
 * Defines the by-assets form of cvi by giving cvi_simd::Frames to the asset frame of
 * ema_period_frames; CviDriver names that same frame's driver.
 */
#include "indicators/cvi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cvi_simd.hpp"
#include "indicators/simd_indicators/ema_period_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cvi {

using CviDriver = frames::AssetsDriverOf<ema_period_frames::AssetFrame<cvi_simd::Frames>>;

ORVIK_DEFINE_BY_ASSETS(indicators::cvi, ema_period_frames::AssetFrame<cvi_simd::Frames>)

}  // namespace orvik::indicators::simd_indicators::by_asset::cvi
