/*
 * Builds the mean deviation's asset-by-asset entry points from the shared period window frame,
 * with md_simd::Frames supplying the indicator's own part.
 */
#include "indicators/md.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/md_simd.hpp"
#include "indicators/simd_indicators/period_window_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::md {

using Frame = period_window_frames::AssetFrame<md_simd::Frames>;
using MdDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(indicators::md, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::md
