#pragma once
// The VWMA lanes: a lane's two running sums, each lane run by the
// one-series loop (so taken afresh where the one-series sums are,
// window_watch.hpp), and the frame pieces both batch forms share; every
// lane's values are bit for bit those of the one-series calculation.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/vwma.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::vwma_simd {

namespace core = indicators::vwma;

template <class T>
struct Lane {
  T sum{};      // close times volume
  T vol_sum{};  // volume
  auto fields() { return std::tie(sum, vol_sum); }
  std::uint64_t period = 0;
  window_watch::Watches<2> watches;  // the sum's, the volume sum's
};

// Lane j's close and volume windows hold period(j) bars before the run. Each
// lane goes through the one-series loop (vwma::run), which takes the same
// bars afresh and rounds every bar alike: four bars to an operation, it
// finds its windows' scales as it reads them, where a pair of lanes stepped
// two bars at a time and its decisions read both lanes' products and
// volumes again, cold, after each chunk.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  std::array<core::State, K> s;
  for (std::size_t j = 0; j < K; ++j) s[j] = {states[j]->sum, states[j]->vol_sum, states[j]->watches};
  const auto lane = [&](std::size_t j) -> core::Series {
    const std::uint64_t p = period(j);
    return {s[j], inputs[j][0].first(bars + p), inputs[j][1].first(bars + p), p, outputs[j][0].first(bars)};
  };
  // Two lanes at once where neither window is summed afresh at every bar.
  std::size_t j = 0;
  for (; j + 2 <= K; j += 2) {
    const core::Series a = lane(j), b = lane(j + 1);
    if (a.period > window_watch::kShort && b.period > window_watch::kShort) {
      core::run_pair({a, b});
    } else {
      core::run(a.state, a.close, a.volume, a.period, a.out);
      core::run(b.state, b.close, b.volume, b.period, b.out);
    }
  }
  for (; j < K; ++j) {
    const core::Series a = lane(j);
    core::run(a.state, a.close, a.volume, a.period, a.out);
  }
  for (std::size_t k = 0; k < K; ++k) {
    states[k]->sum = s[k].sum;
    states[k]->vol_sum = s[k].vol_sum;
    states[k]->watches = s[k].watches;
  }
}

// What the two frames share once a lane's period count is known.
struct Lines {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p, .lookback = p, .lengths = {length - p}};
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<2>& in, const frames::Lines<1>&) {
    const core::State s = core::State::init_state(in[0], in[1], p);
    return {s.sum, s.vol_sum, p, s.watches};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<2>& in, LaneState&& s) {
    return IndicatorState::make(in[0], in[1], p, {s.sum, s.vol_sum, s.watches});
  }
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::vwma_simd
