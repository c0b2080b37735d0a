#pragma once
// The batch frames of the indicators whose one option is a period that also
// sets an ema's multipliers, seeded over bars 0 .. 2p − 2 on the one-series
// path and carried on by a ring kernel (cvi, trvi). An indicator X gives:
//   static constexpr std::size_t inputs, outputs;  using IndicatorState
//   ({lane state, multipliers}), LaneState, Params ({period, multipliers});
//   static min_length(options), lengths(n, p, flags) (the final line lengths),
//   seed(inputs, p, lines) (the one-series warm-up);
//   template <K> static run_assets(in, out, states, multipliers) and
//   run_options(in, out, states, params): the lane kernels.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common.hpp"
#include "indicators/ema.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::ema_period_frames {

template <class X>
struct AssetDriver {
  ema::Multipliers multipliers;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename X::LaneState, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    X::template run_assets<K>(in, out, states, multipliers);
  }
};

template <class X>
struct OptionDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename X::LaneState, K> states,
                road_train::LaneParams<typename X::Params, K> params) const {
    X::template run_options<K>(in, out, states, params);
  }
};

// What both frames share once the period is known.
template <class X>
struct Common {
  static constexpr std::size_t inputs = X::inputs, options = 1, outputs = X::outputs;
  using LaneState = typename X::LaneState;
  using IndicatorState = typename X::IndicatorState;
  using Params = typename X::Params;

  static Params params_of(std::uint64_t p) { return {p, ema::multipliers(p)}; }
  static frames::Layout<outputs> layout(const Params& s, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = 2 * s.period - 1, .lengths = X::lengths(length, s.period, flags)};
  }
  static LaneState seed(const Params& s, const indicator_types::Inputs<inputs>& in, const frames::Lines<outputs>& lines) {
    return X::seed(in, s.period, lines);
  }
  static IndicatorState state(const Params& s, const indicator_types::Inputs<inputs>&, LaneState&& final) {
    return {std::move(final), s.multipliers};
  }
};

template <class X>
struct AssetFrame : Common<X> {
  using Base = Common<X>;
  using Settings = typename X::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<Base::inputs, N>& assets, const std::array<double, 1>& opts,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, X::min_length(opts)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would count as a ring of 0 slots.
    if (!common::valid_period(opts[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return Base::params_of(common::to_count(opts[0]));
  }
  static AssetDriver<X> driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.multipliers}; }
};

template <class X>
struct OptionFrame : Common<X> {
  using Base = Common<X>;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return X::min_length(set); }
  // valid_period also turns NaN away, which would count as a ring of 0 slots.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static typename Base::Params params(const std::array<double, 1>& set) {
    return Base::params_of(common::to_count(set[0]));
  }
  static OptionDriver<X> driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::ema_period_frames
