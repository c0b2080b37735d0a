/*
 * Defines the several-asset simple moving average by putting sma_simd's frames into the shared
 * period-window asset frame, which the driver alias names as well.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/sma.hpp"

#include "indicators/simd_indicators/period_window_frames.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::sma {

using SmaDriver = frames::AssetsDriverOf<period_window_frames::AssetFrame<sma_simd::Frames>>;

ORVIK_DEFINE_BY_ASSETS(indicators::sma, period_window_frames::AssetFrame<sma_simd::Frames>)

}  // namespace orvik::indicators::simd_indicators::by_asset::sma
