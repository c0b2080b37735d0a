#include "indicators/simd_indicators/by_asset/mfi.hpp"

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/mfi_simd/assets.hpp"

namespace orvik::indicators::simd_indicators::by_asset::mfi {

namespace core = indicators::mfi;
using Lane = core::IndicatorState;

namespace {

// Nothing is shared among the lanes: every lane's period is its ring's length.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // No lookback: the rings carry the past, the windows hold the run's bars.
    std::array<ad_simd::LaneBars, K> bars;
    const lane_walk::LineList<K, 2> lines = lane_walk::lines_of<K, 2>(out);
    std::array<double*, K> cells, tp;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(in[j].size() == 4, "mfi lane without its four input series");
      for (std::size_t s = 0; s < 4; ++s) bars[j][s] = in[j][s].data();
      cells[j] = lines[j][0];
      tp[j] = lines[j][1];
    }
    mfi_simd::assets::advance<K>(states.data(), bars.data(), cells.data(), tp.data(), lane_walk::run_of<K>(out));
  }
};

struct Frame {
  static constexpr std::size_t inputs = 4, options = 1, outputs = 2;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<4, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_length(options)); !ok) return types::fail(ok.error());
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    return common::to_count(options[0]);
  }
  static frames::Layout<2> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = p, .lookback = 0, .lengths = {length - p, indicator_types::selected(flags, 0) ? length : 0}};
  }
  static Lane seed(Settings p, const indicator_types::Inputs<4>& in, const frames::Lines<2>& lines) {
    return core::IndicatorState::init_state(in, p, lines[1]);
  }
  static Driver driver(Settings, indicator_types::OptionalOutputs) { return {}; }
  // The lanes kept every ring in the one-series layout.
  static IndicatorState state(Settings, const indicator_types::Inputs<4>&, Lane&& s) { return std::move(s); }
};

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::mfi
