/*
 * Runs the commodity channel index of one series set under several periods by one of two routes.
 * Frame gives the lane engine its length rule, option check, per-lane parameters and driver, on
 * top of the lines it inherits. The second entry point looks at the periods first: it hands the
 * call to the lanes, or checks it with the same Frame and then calculates one option set after
 * another. Both routes therefore judge the input by the same rules.
 */
#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include <algorithm>

#include "common.hpp"
#include "indicators/simd_indicators/cci_simd.hpp"
#include "indicators/simd_indicators/each_lane.hpp"

namespace orvik::indicators::simd_indicators::by_option::cci {

namespace core = indicators::cci;

namespace {

struct Frame : cci_simd::Lines {
  using Params = cci_simd::Lane;

  static std::uint64_t min_length(const std::array<double, options>& set) { return core::min_length(set); }
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  // Period 20 gives {20, 0.05}. A count of 0 would make the reciprocal infinite, so a set has to
  // pass check first.
  static Params params(const std::array<double, options>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, 1.0 / static_cast<double>(p)};
  }
  static cci_simd::OptionsDriver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

using CciDriver = frames::OptionsDriverOf<Frame>;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

// The lanes where every window is at most core::kBatchLanesUpTo long; else each
// set's one-series calculation (the lanes would all run over the longest
// window, their rings side by side). The checks in the frame's order.
ORVIK_DECLARE_BY_OPTIONS_AS(core, indicator_by_options_lanes_or_one_series)
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_options_lanes_or_one_series(
    const indicator_types::Inputs<core::kInputs>& inputs,
    const std::array<std::array<double, core::kOptions>, N>& options, indicator_types::OptionalOutputs flags) {
  // One set beyond the limit sends the whole call, short periods included, down the one-series
  // route.
  if (std::none_of(options.begin(), options.end(), core::beyond_lanes))
    return indicator_by_options<N>(inputs, options, flags);
  // Judges every set before the first calculation starts, so a bad last set costs no work on the
  // earlier ones.
  if (auto ok = frames::detail::check_options<Frame>(inputs, std::span<const std::array<double, core::kOptions>>(options));
      !ok)
    return types::fail(ok.error());
  return frames::each_option_set(inputs, options,
                                 [&](const indicator_types::Inputs<core::kInputs>& in,
                                     const std::array<double, core::kOptions>& set) {
                                   return core::indicator(in, set, flags);
                                 });
}
ORVIK_INSTANTIATE_BY_OPTIONS_AS(core, indicator_by_options_lanes_or_one_series)

}  // namespace orvik::indicators::simd_indicators::by_option::cci
