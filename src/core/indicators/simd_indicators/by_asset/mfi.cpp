/*
 * Builds the money flow index's asset-by-asset entry points from the shared money flow frame, with
 * the kernel from mfi_simd::assets doing the lane work.
 */
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/mfi_simd/assets.hpp"
#include "indicators/simd_indicators/money_flow_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::mfi {

using MfiDriver = frames::AssetsDriverOf<money_flow_frames::AssetFrame<mfi_simd::assets::Kernel>>;

ORVIK_DEFINE_BY_ASSETS(indicators::mfi, money_flow_frames::AssetFrame<mfi_simd::assets::Kernel>)

}  // namespace orvik::indicators::simd_indicators::by_asset::mfi
