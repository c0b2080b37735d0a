#pragma once
// The batch frames of the indicators whose one option is a period and whose
// lanes read a window of `period` values back (sma, wma, md): the warm-up is
// the first `period` bars, the line covers the rest, optional lines as long
// where selected. An indicator X gives:
//   static constexpr std::size_t outputs;  template <class T> using Lane;
//   using IndicatorState;
//   static seed(inputs, p) -> Lane<double>: the lane after the warm-up;
//   static state(inputs, p, Lane<double>&&) -> IndicatorState;
//   template <K> static run(in, out, states, period_of): the lane kernel,
//   lane j's windows holding period_of(j) values before its run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::period_window_frames {

template <class X>
struct AssetDriver {
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename X::template Lane<double>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    X::template run<K>(in, out, states, [&](std::size_t) { return period; });
  }
};

template <class X>
struct OptionDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename X::template Lane<double>, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    X::template run<K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

// What both frames share once the period count p is known.
template <class X>
struct Common {
  static constexpr std::size_t inputs = 1, options = 1, outputs = X::outputs;
  using LaneState = typename X::template Lane<double>;
  using IndicatorState = typename X::IndicatorState;

  static frames::Layout<outputs> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t cells = length - p;
    frames::Layout<outputs> l{.warm_up = p, .lookback = p};
    l.lengths[0] = cells;
    for (std::size_t k = 1; k < outputs; ++k) l.lengths[k] = indicator_types::selected(flags, k - 1) ? cells : 0;
    return l;
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<1>& in, const frames::Lines<outputs>&) {
    return X::seed(in, p);
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return X::state(in, p, std::move(s));
  }
};

template <class X>
struct AssetFrame : Common<X> {
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would otherwise count as 0.
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
  static auto driver(Settings p, indicator_types::OptionalOutputs) { return AssetDriver<X>{p}; }
};

template <class X>
struct OptionFrame : Common<X> {
  using Params = std::uint64_t;  // the period count

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  // valid_period also turns NaN away, which would otherwise count as 0.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static auto driver(indicator_types::OptionalOutputs) { return OptionDriver<X>{}; }
};

}  // namespace orvik::indicators::simd_indicators::period_window_frames
