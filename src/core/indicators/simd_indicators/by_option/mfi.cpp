#include "indicators/simd_indicators/by_option/mfi.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/mfi_simd/options.hpp"

namespace orvik::indicators::simd_indicators::by_option::mfi {

namespace core = indicators::mfi;
using Lane = core::IndicatorState;

namespace {

using Period = std::uint64_t;  // one option set's period count

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Period, K> params) const {
    // Every set stands at the same bar of the one series: lane 0's bars serve all.
    ORVIK_ASSERT(in[0].size() == 4, "mfi lane without its four input series");
    ad_simd::LaneBars series;
    for (std::size_t s = 0; s < 4; ++s) series[s] = in[0][s].data();
    const lane_walk::LineList<K, 2> lines = lane_walk::lines_of<K, 2>(out);
    std::array<std::uint64_t, K> periods;
    std::array<double*, K> cells, tp;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(params[j] != nullptr, "mfi lane without its option set");
      periods[j] = *params[j];
      cells[j] = lines[j][0];
      tp[j] = lines[j][1];
    }
    mfi_simd::options::advance<K>(states.data(), periods.data(), series, cells.data(), tp.data(),
                                  lane_walk::run_of<K>(out));
  }
};

struct Frame {
  static constexpr std::size_t inputs = 4, options = 1, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = Period;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return core::min_length(set); }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static frames::Layout<2> layout(Params p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = p, .lookback = 0, .lengths = {length - p, indicator_types::selected(flags, 0) ? length : 0}};
  }
  static Lane seed(Params p, const indicator_types::Inputs<4>& in, const frames::Lines<2>& lines) {
    return core::IndicatorState::init_state(in, p, lines[1]);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  // The lanes kept every ring in the one-series layout.
  static IndicatorState state(Params, const indicator_types::Inputs<4>&, Lane&& s) { return std::move(s); }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::mfi
