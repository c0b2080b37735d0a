/*
 * Defines the by-assets Chaikin money flow by giving its assets kernel to the money-flow frame,
 * which takes the kernel as a template parameter.
 */
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/chaikinmf_simd/assets.hpp"
#include "indicators/simd_indicators/money_flow_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::chaikinmf {

using ChaikinMfDriver = frames::AssetsDriverOf<money_flow_frames::AssetFrame<chaikinmf_simd::assets::Kernel>>;

ORVIK_DEFINE_BY_ASSETS(indicators::chaikinmf, money_flow_frames::AssetFrame<chaikinmf_simd::assets::Kernel>)

}  // namespace orvik::indicators::simd_indicators::by_asset::chaikinmf
