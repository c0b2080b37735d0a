#pragma once
// What the multi-asset forms of the running-total measures (obv, nvi, pvi,
// vwap, wad) share: a lane record of a few doubles, one step per
// bar over the bar's own values (no window, no lookback), no options. Every
// asset is checked with validate_inputs' rule in the caller's order, its lane
// seeded on the scalar path from its first `warm_up` bars, and walked by the
// lane engine with the one-series step, so every lane gives the one-series
// bits. For the frames' .cpp files only.
//
// A kernel describes the indicator:
//   template <class T> using Lane;                    // its lane record
//   using IndicatorState;
//   static constexpr std::size_t inputs, outputs;     // input series, output lines
//   static constexpr std::size_t min_data, warm_up;   // the check's minimum, bars the seed takes
//   static Lane<double> seed(const Inputs<inputs>&);
//   static std::array<std::size_t, outputs> lengths(std::size_t bars, OptionalOutputs);
//   static IndicatorState state(Lane<double>&&);
//   template <std::size_t K> static void run(LaneInputs<K>, LaneOutputs<K>, LaneStates<Lane<double>, K>);
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::cumulative_frames {

// Walks K lanes over a run: tap i of every lane is input series i at the
// run's first bar, and `step(lane, taps)` gives the `Lines` values of a bar.
template <std::size_t K, template <class> class Lane, std::size_t Taps, std::size_t Lines, class Step>
void walk_bars(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
               road_train::LaneStates<Lane<double>, K> states, Step&& step) {
  const auto taps = lane_walk::taps_of<K, Taps>(
      inputs, [](std::size_t, std::size_t i, road_train::InList in) { return in[i].data(); });
  lane_walk::walk<K, Lane>(taps, lane_walk::lines_of<K, Lines>(outputs), states, lane_walk::run_of<K>(outputs),
                std::forward<Step>(step));
}

template <class Kernel>
struct Frame {
  static constexpr std::size_t inputs = Kernel::inputs, options = 0, outputs = Kernel::outputs;
  using LaneState = typename Kernel::template Lane<double>;
  using IndicatorState = typename Kernel::IndicatorState;
  struct Settings {};

  struct Driver {
    static constexpr bool by_pairs = true;
    template <std::size_t K>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
      Kernel::template run<K>(in, out, states);
    }
  };

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets, const std::array<double, 0>&,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, Kernel::min_data); !ok) return types::fail(ok.error());
    return Settings{};
  }
  static frames::Layout<outputs> layout(Settings, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = Kernel::warm_up, .lookback = 0, .lengths = Kernel::lengths(length, flags)};
  }
  static LaneState seed(Settings, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>&) {
    return Kernel::seed(in);
  }
  static Driver driver(Settings, indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(Settings, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return Kernel::state(std::move(s));
  }
};

}  // namespace orvik::indicators::simd_indicators::cumulative_frames
