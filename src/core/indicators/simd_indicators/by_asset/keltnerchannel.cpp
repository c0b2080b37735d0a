/*
 * Builds the Keltner channel's asset-by-asset entry points from the frame shared by the true range
 * bands, with the KeltnerChannel description choosing the indicator.
 */
#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/true_range_bands_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel {

using Frame = true_range_bands_frames::AssetsFrame<true_range_bands_frames::KeltnerChannel, true>;

using KeltnerChannelDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::keltnerchannel, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel
