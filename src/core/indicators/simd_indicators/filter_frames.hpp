#pragma once
// The batch frames of the one-input recursive filters whose state is a
// handful of doubles and whose multipliers come from the period alone
// (highpass, supersmoother). A filter F gives:
//   namespace-level types F::State, F::IndicatorState ({multipliers, state}),
//   F::Multipliers, static F::multipliers(n);
//   template <class T> F::Lane (a cycle_walk record), static lane_of(State,
//   Multipliers) and state_of(Lane<double>);
//   static F::step(lane, x): the one-series step over the lane's type.
// Every lane runs the one-series step, so its values and final state are bit
// for bit those of the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicators/simd_indicators/cycle_walk.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::filter_frames {

// One run of a lane group. Each lane reads its own series, or lane 0's when
// `shared` (all option sets stand at the same bar of the one series).
template <class F, std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<typename F::template Lane<double>, K> states, bool shared) {
  cycle_walk::run<K, F::template Lane, 1>(inputs, outputs, states, shared,
                                          [](auto& s, const auto& x) { return std::array{F::step(s, x)}; });
}

// Every lane carries its multipliers; each reads its own series (assets) or
// lane 0's (option sets).
template <class F, class Params, bool kShared>
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename F::template Lane<double>, K> states,
                road_train::LaneParams<Params, K>) const {
    run<F, K>(in, out, states, kShared);
  }
};

// The period and the multipliers it gives, converted once per call.
template <class F>
struct Settings {
  std::uint64_t period;
  typename F::Multipliers multipliers;
};

// The warm-up of n bars on the one-series path, then the lane.
template <class F>
typename F::template Lane<double> seed(const Settings<F>& s, const indicator_types::Inputs<1>& in) {
  typename F::State st;
  st.warm_up(in[0].first(s.period), s.multipliers);
  return F::lane_of(st, s.multipliers);
}

template <class F>
struct AssetFrame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = typename F::template Lane<double>;
  using IndicatorState = typename F::IndicatorState;
  using Settings = filter_frames::Settings<F>;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t n = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(n, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return Settings{n, F::multipliers(n)};
  }
  static frames::Layout<1> layout(const Settings& s, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = s.period, .lookback = 0, .lengths = {length - s.period}};
  }
  static LaneState seed(const Settings& s, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return filter_frames::seed<F>(s, in);
  }
  static Driver<F, road_train::NoParams, false> driver(const Settings&, indicator_types::OptionalOutputs) {
    return {};
  }
  static IndicatorState state(const Settings& s, const indicator_types::Inputs<1>&, LaneState&& lane) {
    return {s.multipliers, F::state_of(lane)};
  }
};

template <class F>
struct OptionFrame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = typename F::template Lane<double>;
  using IndicatorState = typename F::IndicatorState;
  using Params = Settings<F>;

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t n = common::to_count(set[0]);
    return {n, F::multipliers(n)};
  }
  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p.period, .lookback = 0, .lengths = {length - p.period}};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return filter_frames::seed<F>(p, in);
  }
  static Driver<F, Params, true> driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& lane) {
    return {p.multipliers, F::state_of(lane)};
  }
};

}  // namespace orvik::indicators::simd_indicators::filter_frames
