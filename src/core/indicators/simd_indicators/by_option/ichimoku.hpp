#pragma once
// Ichimoku over option sets through the lane engine on the lanes' own
// trackers: the driver, which carries nothing (every lane's lookbacks come
// from its periods record), and the frame description (frames.hpp) that
// checks the series against the longest set before any set's options, warms
// each set up on the one-series path and hands the bars from its 2L - 1 on
// to the driver. For the frames' .cpp file and the tests that drive the
// lanes themselves.
#include <array>
#include <cstddef>

#include "common.hpp"
#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/ichimoku_frames.hpp"
#include "indicators/simd_indicators/ichimoku_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::by_option::ichimoku {

namespace core = indicators::ichimoku;

// Lane j under its own periods record; a lane without one runs with every
// lookback 0. Every lane of a group stands at the same bar, read once.
struct IchimokuOptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<core::State, K> states,
                road_train::LaneParams<core::Periods, K> params) const {
    ichimoku_simd::options_step<K>(in, out, states, [&](std::size_t j) {
      return params[j] == nullptr ? ichimoku_simd::Lookbacks{} : ichimoku_simd::lookbacks_of(*params[j]);
    });
  }
};

// A lane's state is the one-series State itself, warmed up as the
// one-series call warms it up and turned into the one-series IndicatorState.
struct Frame : ichimoku_frames::Lines {
  using LaneState = core::State;
  using Params = core::Periods;

  static Params params(const std::array<double, options>& set) {
    return core::make_periods(common::to_count(set[0]), common::to_count(set[1]));
  }

  static LaneState seed(const Params& p, const indicator_types::Inputs<inputs>& in,
                        const frames::Lines<outputs>& lines) {
    return warm_up(p, in, lines);
  }

  static IchimokuOptionsDriver driver(indicator_types::OptionalOutputs) { return {}; }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<inputs>& in, LaneState&& s) {
    return IndicatorState::make(in[0], in[1], p, s);
  }
};

}  // namespace orvik::indicators::simd_indicators::by_option::ichimoku
