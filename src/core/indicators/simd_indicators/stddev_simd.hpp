#pragma once
// The sums of K standard-deviation windows side by side, lane k holding the
// `stddev::State` of the k-th window of a lane group, and the kernel every
// lane form of the family runs on them. The lanes apply `stddev::step`, the
// one-series step, operation for operation (the two fused multiply-adds lane
// by lane), so a lane carries exactly the doubles of the one-series path from
// the same seed. Lives for one seed or one run only; never saved.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicator_types.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/stddev.hpp"

namespace orvik::indicators::simd_indicators::stddev_simd {

template <std::size_t K>
struct SimdState {
  Lanes<K> sum = Lanes<K>::zero();
  Lanes<K> sum_sq = Lanes<K>::zero();

  // Lane k from the k-th state; at least K of them.
  static SimdState make(std::span<stddev::State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer deviation states than lanes to gather");
    SimdState s;
    for (std::size_t k = 0; k < K; ++k) {
      s.sum.set(k, states[k]->sum);
      s.sum_sq.set(k, states[k]->sum_sq);
    }
    return s;
  }

  // Lane k into the k-th state; at least K of them.
  void write_states(std::span<stddev::State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer deviation states than lanes to write back");
    for (std::size_t k = 0; k < K; ++k) {
      states[k]->sum = sum[k];
      states[k]->sum_sq = sum_sq[k];
    }
  }

  // All K seeds in one pass, value j of every series before value j + 1 of
  // any: lane k over the first `period` values of series k, each square
  // rounded before it is added (unlike stddev::State::init_state, which fuses
  // it), both sums from +0. Each series holds at least `period` values.
  static SimdState init_state(std::span<const std::span<const double>, K> series, std::uint64_t period) {
    SimdState s;
    for (std::uint64_t j = 0; j < period; ++j) {
      const Lanes<K> x = Lanes<K>::gather([&](std::size_t k) { return series[k][j]; });
      s.sum = s.sum + x;
      s.sum_sq = s.sum_sq + x * x;
    }
    return s;
  }
};

// The seeds of N assets' windows of `period` values, lanes side by side.
template <std::size_t N>
std::array<stddev::State, N> seed_assets(const std::array<indicator_types::Inputs<1>, N>& assets,
                                         std::uint64_t period) {
  std::array<std::span<const double>, N> series;
  for (std::size_t i = 0; i < N; ++i) series[i] = assets[i][0];
  std::array<stddev::State, N> seeds;
  std::array<stddev::State*, N> to;
  for (std::size_t i = 0; i < N; ++i) to[i] = &seeds[i];
  SimdState<N>::init_state(series, period).write_states(to);
  return seeds;
}

// A window's length and 1 / length: the driver value of the multi-asset
// forms, one lane's parameters in the multi-option forms.
struct Window {
  std::uint64_t period;
  double multiplier;
};

// Output line `line` of every lane of a group.
template <std::size_t K>
std::array<double*, K> lines(road_train::LaneOutputs<K> outputs, std::size_t line) {
  std::array<double*, K> out;
  for (std::size_t k = 0; k < K; ++k) out[k] = outputs[k][line].data();
  return out;
}

// Lane k of `v` into out[k][t].
template <std::size_t K>
void store(const Lanes<K>& v, const std::array<double*, K>& out, std::size_t t) {
  for (std::size_t k = 0; k < K; ++k) out[k][t] = v[k];
}

// One run of K lanes: lane k's window w = inputs[k][0] lets w[t] leave and
// w[t + period_k] enter at bar t, under its own multiplier, `window(k)`
// giving both; emit(t, Moments<Lanes<K>>) writes bar t. The states are
// gathered before the run and written back after it.
template <std::size_t K, class WindowOf, class Emit>
void run(road_train::LaneInputs<K> inputs, road_train::LaneStates<stddev::State, K> states, std::size_t bars,
         WindowOf&& window, Emit&& emit) {
  ORVIK_ASSERT(!inputs[0].empty(), "deviation lane without an input window");
  std::array<const double*, K> newest, leaving;
  Lanes<K> multiplier = Lanes<K>::zero();
  for (std::size_t k = 0; k < K; ++k) {
    const Window w = window(k);
    leaving[k] = inputs[k][0].data();
    newest[k] = leaving[k] + w.period;
    multiplier.set(k, w.multiplier);
  }
  SimdState<K> s = SimdState<K>::make(states);
  for (std::size_t t = 0; t < bars; ++t) {
    const Lanes<K> y = Lanes<K>::gather([&](std::size_t k) { return newest[k][t]; });
    const Lanes<K> x = Lanes<K>::gather([&](std::size_t k) { return leaving[k][t]; });
    emit(t, stddev::step(s, y, x, multiplier));
  }
  s.write_states(states);
}

// The standard-deviation kernel of both batch forms: deviations into output
// line 0 and, with `with_sma`, means into line 1.
template <std::size_t K, class WindowOf>
void run_stddev(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<stddev::State, K> states, std::size_t bars, WindowOf&& window,
                bool with_sma) {
  const std::array<double*, K> deviation = lines<K>(outputs, 0), mean = lines<K>(outputs, 1);
  run<K>(inputs, states, bars, window, [&](std::size_t t, const stddev::Moments<Lanes<K>>& m) {
    store(m.deviation, deviation, t);
    if (with_sma) store(m.mean, mean, t);
  });
}

}  // namespace orvik::indicators::simd_indicators::stddev_simd
