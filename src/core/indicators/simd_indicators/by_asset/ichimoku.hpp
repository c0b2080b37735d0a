#pragma once
// Ichimoku over assets through the lane engine: the driver every lane group
// of a call shares, and the frame description (frames.hpp) that checks every
// asset's series before the options, warms each asset up on the one-series
// path, and hands the bars from 2L - 1 on to the driver. For the frames'
// .cpp files and the tests that drive the lanes themselves.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/ichimoku_frames.hpp"
#include "indicators/simd_indicators/ichimoku_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ichimoku {

namespace core = indicators::ichimoku;

// The lookbacks every asset shares: s - 1, L - 1 and 2L - 1. The kernel
// keeps nothing across its group, so the engine hands it pairs.
struct IchimokuDriver {
  static constexpr bool by_pairs = true;
  std::uint64_t short_lookback = 0;
  std::uint64_t medium_lookback = 0;
  std::uint64_t long_lookback = 0;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    ichimoku_simd::asset_step<K>({short_lookback, medium_lookback, long_lookback}, in, out, states);
  }
};

// A lane's state is the one-series State itself, warmed up as the one-series
// call warms it up and turned into the one-series IndicatorState.
struct Frame : ichimoku_frames::Lines {
  using LaneState = core::State;
  using Settings = core::Periods;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets,
                                       const std::array<double, options>& o, indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, min_length(o)); !ok) return types::fail(ok.error());
    if (auto ok = Checks::check(o); !ok) return types::fail(ok.error());
    return core::make_periods(common::to_count(o[0]), common::to_count(o[1]));
  }

  static LaneState seed(const Settings& p, const indicator_types::Inputs<inputs>& in,
                        const frames::Lines<outputs>& lines) {
    return warm_up(p, in, lines);
  }

  static IchimokuDriver driver(const Settings& p, indicator_types::OptionalOutputs) {
    return {core::short_window(p).second, core::medium_window(p).second, core::long_window(p).second};
  }

  static IndicatorState state(const Settings& p, const indicator_types::Inputs<inputs>& in, LaneState&& s) {
    return IndicatorState::make(in[0], in[1], p, s);
  }
};

}  // namespace orvik::indicators::simd_indicators::by_asset::ichimoku
