#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/cci_simd.hpp"
#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cci {

namespace core = indicators::cci;

namespace {

struct Frame : cci_simd::Lines {
  using Settings = cci_simd::Lane;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets,
                                       const std::array<double, options>& o, indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_length(o)); !ok) return types::fail(ok.error());
    if (!core::valid_options(o)) return types::fail(types::IndicatorError::InvalidOptions);
    const std::uint64_t p = common::to_count(o[0]);
    return Settings{p, 1.0 / static_cast<double>(p)};
  }
  static cci_simd::AssetsDriver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s}; }
};

}  // namespace

using CciDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

// The lanes up to core::kBatchLanesUpTo; over longer windows each asset's
// one-series calculation, whose eight-way sums over its own ring cost less
// than the lanes' over rings side by side. The checks in the frame's order.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_lanes_or_one_series)
ORVIK_DEFINE_LANES_OR_EACH_BY_ASSETS_AS(core, Frame, indicator_by_assets_lanes_or_one_series,
                                        !core::beyond_lanes(options))

}  // namespace orvik::indicators::simd_indicators::by_asset::cci
