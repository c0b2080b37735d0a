/*
 * Smooths several assets at once by plugging the supersmoother_simd filter into the shared asset
 * frame; the driver alias and the entry points name the same frame, so they must change together.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/supersmoother.hpp"

#include "indicators/simd_indicators/filter_frames.hpp"
#include "indicators/simd_indicators/supersmoother_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::supersmoother {

using SuperSmootherDriver = frames::AssetsDriverOf<filter_frames::AssetFrame<supersmoother_simd::Filter>>;

ORVIK_DEFINE_BY_ASSETS(indicators::supersmoother, filter_frames::AssetFrame<supersmoother_simd::Filter>)

}  // namespace orvik::indicators::simd_indicators::by_asset::supersmoother
