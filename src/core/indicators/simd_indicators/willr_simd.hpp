#pragma once
// Williams %R in lanes: K willr::State records gathered into one
// lane-parallel record for a run, advanced bar by bar, scattered back. Each
// lane keeps its own window length, so lanes of different periods share a
// group; only a lane whose extreme has just left its window is rescanned.
//
// The take-over, trail and tie rules and the formula are the one-series
// step's (willr.hpp), so on finite data every lane equals the one-series
// calculation bit for bit, with one exception: the lanes take a window as
// flat when its signed range is below eps, the one-series path when its
// magnitude is. They differ only where a window's every low lies at least
// eps above its every high (0 here, the quotient there).
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/willr.hpp"

namespace orvik::indicators::simd_indicators::willr_simd {

using indicators::willr::State;

// The order of a lane's input windows and output lines.
enum Input : std::size_t { kHigh = 0, kLow = 1, kClose = 2 };
enum Line : std::size_t { kWillr = 0, kMin = 1, kMax = 2 };

template <std::size_t K>
struct SimdState {
  min_simd::SimdState<K> min_state;
  max_simd::SimdState<K> max_state;

  // Lane l from states[l]; the states are only read.
  static SimdState make(road_train::LaneStates<State, K> states) {
    std::array<indicators::min::State*, K> mins{};
    std::array<indicators::max::State*, K> maxs{};
    for (std::size_t l = 0; l < K; ++l) {
      mins[l] = &states[l]->min_state;
      maxs[l] = &states[l]->max_state;
    }
    return SimdState{min_simd::SimdState<K>::gather(mins), max_simd::SimdState<K>::gather(maxs)};
  }

  // Lane l back into states[l].
  void write_states(road_train::LaneStates<State, K> states) const {
    std::array<indicators::min::State*, K> mins{};
    std::array<indicators::max::State*, K> maxs{};
    for (std::size_t l = 0; l < K; ++l) {
      mins[l] = &states[l]->min_state;
      maxs[l] = &states[l]->max_state;
    }
    min_state.write_states(mins);
    max_state.write_states(maxs);
  }
};

// Which optional lines the lanes write, from the caller's selection.
struct Selection {
  bool has_optional = false;  // has_min or has_max
  bool has_min = false;
  bool has_max = false;

  static Selection from(indicator_types::OptionalOutputs flags) {
    const bool mn = indicator_types::selected(flags, 0), mx = indicator_types::selected(flags, 1);
    return {mn || mx, mn, mx};
  }
};

// The current bar's high, low and close, one per lane.
template <std::size_t K>
using Bar = std::array<Lanes<K>, 3>;

// Gathers the lanes, runs `run` bars and scatters them back. lookback[l] is
// lane l's period - 1; its input windows hold its period's values before the
// run, so bar i of the run stands at position period + i and its window is
// i + 1 .. period + i. `bar_at(i)` gives bar i's values in every lane.
template <std::size_t K, class BarAt>
void advance(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<State, K> states, std::size_t run, const Counts<K>& lookback,
             const Selection& selection, BarAt&& bar_at) {
  auto s = SimdState<K>::make(states);
  const Lanes<K> eps = Lanes<K>::splat(indicators::willr::kEps);
  for (std::size_t i = 0; i < run; ++i) {
    const Bar<K> bar = bar_at(i);
    const auto window_of = [&](std::size_t series) {
      return [&, series](std::size_t l) { return inputs[l][series].subspan(i + 1, lookback[l] + 1); };
    };
    s.min_state.step(bar[kLow], lookback, window_of(kLow));
    s.max_state.step(bar[kHigh], lookback, window_of(kHigh));
    const Lanes<K> range = s.max_state.extreme - s.min_state.extreme;
    const Lanes<K> value = indicators::willr::percent_r(bar[kClose], s.max_state.extreme, range, range < eps);
    for (std::size_t l = 0; l < K; ++l) outputs[l][kWillr][i] = value[l];
    if (!selection.has_optional) continue;
    if (selection.has_min)
      for (std::size_t l = 0; l < K; ++l) outputs[l][kMin][i] = s.min_state.extreme[l];
    if (selection.has_max)
      for (std::size_t l = 0; l < K; ++l) outputs[l][kMax][i] = s.max_state.extreme[l];
  }
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::willr_simd
