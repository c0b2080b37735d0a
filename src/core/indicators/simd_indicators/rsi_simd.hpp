#pragma once
// The RSI lanes: a lane's record (its state and factor pair) advanced by the
// core's own step: the only fused operations are the two std::fma per lane
// and bar that the one-series step makes, so every lane equals the
// one-series path bit for bit. The stochastic RSI's lane records nest this
// one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/rsi.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/relative_strength_frames.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/simd_state.hpp"

namespace orvik::indicators::simd_indicators::rsi_simd {

template <class T>
struct Lane {
  T up_sum{};
  T down_sum{};
  T prev_real{};
  T carry{};   // the first multiplier, on the carried average
  T weight{};  // the second, on the new gain or loss
  auto fields() { return std::tie(up_sum, down_sum, prev_real, carry, weight); }
};

// K RSI states side by side (lane i: the i-th state's). The asset frames
// seed every asset in one pass through `init_state` and take the states
// back with `to_states`.
template <std::size_t K>
struct SimdState : simd_state::Gathered<K, indicators::rsi::State, SimdState<K>> {
  Lanes<K> up_sum = Lanes<K>::zero();
  Lanes<K> down_sum = Lanes<K>::zero();
  Lanes<K> prev_real = Lanes<K>::zero();
  static auto fields(auto& r) { return std::tie(r.up_sum, r.down_sum, r.prev_real); }

  // Lane i over values 0 .. period of series i (each holds them), by the
  // one-series seed itself: State::init_state's lanes.
  static SimdState init_state(simd_state::Series<K> series, std::uint64_t period) {
    return simd_state::seeded<SimdState, K>(series, [&](auto& s, auto group) {
      indicators::rsi::seed(s.up_sum, s.down_sum, s.prev_real, period,
                            [&](std::uint64_t j) { return simd_state::value_at(group, j); });
    });
  }
};

inline Lane<double> lane(const indicators::rsi::State& s, const indicators::rsi::Multipliers& m) {
  return {s.up_sum, s.down_sum, s.prev_real, m.first, m.second};
}
inline indicators::rsi::State state(const Lane<double>& l) { return {l.up_sum, l.down_sum, l.prev_real}; }

// One run of a group: the RSI line per lane.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  const auto taps = lane_walk::taps_of<K, 1>(inputs, [](std::size_t, std::size_t, road_train::InList in) {
    return in[0].data();
  });
  // Two fused multiply-adds a bar: instructions on the x86-64-v3 level.
  fma_chain::flattened([&] {
    lane_walk::walk<K, Lane>(taps, lane_walk::lines_of<K, 1>(outputs), states, lane_walk::run_of<K>(outputs),
                             [](auto& s, const auto& x) {
                               return std::array{indicators::rsi::step(s.up_sum, s.down_sum, s.prev_real, x[0],
                                                                       s.carry, s.weight)};
                             });
  });
}

// Both batch forms (frames.hpp): every length, then the period; a lane
// carries its factor pair.
struct Frame : relative_strength_frames::PeriodOptions<indicators::rsi::min_length> {
  static constexpr std::size_t outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = indicators::rsi::IndicatorState;
  using Settings = Params;

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.period + 1, .lookback = 0, .lengths = {length - p.period - 1}};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return lane(indicators::rsi::State::init_state(in[0], p.period), p.multipliers);
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {rsi_simd::state(s), p.multipliers};
  }
  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&&) {
    rsi_simd::run<K>(in, out, states);
  }
  static frames::PeriodDriver<Frame> driver(const Params&, indicator_types::OptionalOutputs) { return {}; }
  static frames::PeriodDriver<Frame> driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::rsi_simd
