#pragma once
// Aroon in lanes: K aroon::State records gathered into the lane states of
// the max/min trackers for one run, advanced bar by bar, scattered back.
// Both Aroon indicators and both batch forms run the same loop; they differ
// in how a bar's values reach the lanes (each lane its own asset, or one
// shared series read once) and in their lines (aroon::AroonLines,
// aroonosc::OscLines).
//
// A lane's window is the period + 1 bars ending at the current bar. A side
// rescans when its extreme was already `period` bars old before the bar (the
// one-series trackers' rule too), over that lane's own window, with the
// lanes' rescans of max_simd/min_simd. On data without NaN every lane equals
// the one-series calculation bit for bit; the rescans' visiting order differs
// from the one-series path's, which matters only with NaN in a window.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fault.hpp"
#include "indicators/aroon.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::aroon_simd {

using indicators::aroon::State;

enum Input : std::size_t { kHigh = 0, kLow = 1 };

template <std::size_t K>
struct SimdState {
  min_simd::SimdState<K> min_state;
  max_simd::SimdState<K> max_state;

  // Lane l from states[l], bit for bit.
  static SimdState gather(road_train::LaneStates<State, K> states) {
    std::array<indicators::min::State*, K> mins{};
    std::array<indicators::max::State*, K> maxs{};
    for (std::size_t l = 0; l < K; ++l) {
      mins[l] = &states[l]->min_state;
      maxs[l] = &states[l]->max_state;
    }
    return {min_simd::SimdState<K>::gather(mins), max_simd::SimdState<K>::gather(maxs)};
  }

  // Lane l back into states[l]: every maximum first, then every minimum.
  void write_states(road_train::LaneStates<State, K> states) const {
    std::array<indicators::min::State*, K> mins{};
    std::array<indicators::max::State*, K> maxs{};
    for (std::size_t l = 0; l < K; ++l) {
      mins[l] = &states[l]->min_state;
      maxs[l] = &states[l]->max_state;
    }
    max_state.write_states(maxs);
    min_state.write_states(mins);
  }
};

// What every lane reads for one run: its period and its multiplier 100 / period.
template <std::size_t K>
struct LaneConstants {
  Counts<K> period;
  std::array<std::uint64_t, K> periods;
  std::array<double, K> multiplier;

  void set(std::size_t l, std::uint64_t p, double m) {
    period.set(l, p);
    periods[l] = p;
    multiplier[l] = m;
  }
};

// The current bar's high and low, one per lane.
template <std::size_t K>
struct Bar {
  Lanes<K> high;
  Lanes<K> low;
};

// Gathers the lanes, runs `run` bars and scatters them back. Lane l's input
// windows hold its period's bars before the run, so bar i of the run stands
// at position period + i and its window is i .. period + i. `bar_at(i)` gives
// bar i's values in every lane.
template <class L, std::size_t K, class BarAt>
void advance(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<State, K> states, std::size_t run, const LaneConstants<K>& c, BarAt&& bar_at) {
  auto s = SimdState<K>::gather(states);
  for (std::size_t i = 0; i < run; ++i) {
    const Bar<K> bar = bar_at(i);
    const auto window_of = [&](std::size_t series) {
      return [&, series](std::size_t l) { return inputs[l][series].subspan(i, c.periods[l] + 1); };
    };
    s.min_state.step(bar.low, c.period, window_of(kLow));
    s.max_state.step(bar.high, c.period, window_of(kHigh));
    for (std::size_t l = 0; l < K; ++l) {
      L::write(outputs[l], i, indicators::aroon::score(c.periods[l], s.min_state.trail[l], c.multiplier[l]),
               indicators::aroon::score(c.periods[l], s.max_state.trail[l], c.multiplier[l]));
    }
  }
  s.write_states(states);
}

// One period for every lane, each lane over its own asset.
template <class L>
struct AssetsDriver {
  std::uint64_t period = 0;
  double multiplier = 0.0;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    ORVIK_ASSERT(!inputs[0].empty(), "aroon lane without input series");
    // All lanes share the lookback, so lane 0's window gives the run for all.
    const std::size_t window = inputs[0][kHigh].size();
    const std::size_t run = window > period ? window - period : 0;
    LaneConstants<K> c{};
    for (std::size_t l = 0; l < K; ++l) c.set(l, period, multiplier);
    advance<L, K>(inputs, outputs, states, run, c, [&](std::size_t i) {
      return Bar<K>{Lanes<K>::gather([&](std::size_t l) { return inputs[l][kHigh][period + i]; }),
                    Lanes<K>::gather([&](std::size_t l) { return inputs[l][kLow][period + i]; })};
    });
  }
};

// A lane's own period and multiplier, the multi-option lanes' parameter.
struct Scale {
  std::uint64_t period = 0;
  double multiplier = 0.0;  // 100 / period
};

// A period per lane over one shared series.
template <class L>
struct OptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, road_train::LaneParams<Scale, K> params) const {
    ORVIK_ASSERT(!outputs[0].empty(), "aroon lane without output lines");
    const std::size_t run = outputs[0][0].size();
    LaneConstants<K> c{};
    for (std::size_t l = 0; l < K; ++l) {
      ORVIK_ASSERT(params[l] != nullptr, "aroon lane without its period");
      c.set(l, params[l]->period, params[l]->multiplier);
    }
    // Every lane views the same series at the same bar: read it once, from lane 0.
    const std::uint64_t at = params[0]->period;
    advance<L, K>(inputs, outputs, states, run, c, [&](std::size_t i) {
      return Bar<K>{Lanes<K>::splat(inputs[0][kHigh][at + i]), Lanes<K>::splat(inputs[0][kLow][at + i])};
    });
  }
};

}  // namespace orvik::indicators::simd_indicators::aroon_simd
