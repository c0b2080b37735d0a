#include "indicators/md.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/each_lane.hpp"
#include "indicators/simd_indicators/md_simd.hpp"
#include "indicators/simd_indicators/period_window_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::md {

namespace core = indicators::md;

using Frame = period_window_frames::AssetFrame<md_simd::Frames>;
using MdDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

// The lanes up to core::kLanesUpTo; over longer windows each asset's
// one-series calculation, whose window stays in a nearer cache than a
// pack's windows side by side. The checks in the frame's order: every
// asset's length, then the period.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_lanes_or_one_series)
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets_lanes_or_one_series(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs,
    const std::array<double, core::kOptions>& options, indicator_types::OptionalOutputs flags) {
  if (!core::beyond_lanes(options)) return indicator_by_assets<N>(inputs, options, flags);
  if (auto ok = frames::each_long_enough(inputs, common::sat_add(common::to_count(options[0]), 1)); !ok)
    return types::fail(ok.error());
  return frames::each_asset(inputs, [&](const indicator_types::Inputs<core::kInputs>& a) {
    return core::indicator(a, options, flags);
  });
}
ORVIK_INSTANTIATE_BY_ASSETS_AS(core, indicator_by_assets_lanes_or_one_series)

}  // namespace orvik::indicators::simd_indicators::by_asset::md
