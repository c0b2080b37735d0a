#pragma once
// The option-set frame of the oscillators over a short and a long count
// (kvo, vosc, adosc): each set's counts travel in its parameters, its
// factors in its lane. An indicator X gives:
//   static constexpr std::size_t inputs, outputs; using LaneState,
//   IndicatorState, Params (aggregate of the short and long counts);
//   static min_length(set), valid_options(set), layout(params, length, flags),
//   seed(params, inputs, lines), state(params, inputs, LaneState&&);
//   template <K> static run(in, out, states, params): the lane kernel.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::two_count_frames {

template <class X>
struct OptionDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename X::LaneState, K> states,
                road_train::LaneParams<typename X::Params, K> params) const {
    for (std::size_t j = 0; j < K; ++j) ORVIK_ASSERT(params[j] != nullptr, "oscillator lane without its option set");
    X::template run<K>(in, out, states, params);
  }
};

template <class X>
struct OptionFrame {
  static constexpr std::size_t inputs = X::inputs, options = 2, outputs = X::outputs;
  using LaneState = typename X::LaneState;
  using IndicatorState = typename X::IndicatorState;
  using Params = typename X::Params;

  static std::uint64_t min_length(const std::array<double, 2>& set) { return X::min_length(set); }
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!X::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) {
    return {common::to_count(set[0]), common::to_count(set[1])};
  }
  static frames::Layout<outputs> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return X::layout(p, length, flags);
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<inputs>& in,
                        const frames::Lines<outputs>& lines) {
    return X::seed(p, in, lines);
  }
  static OptionDriver<X> driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<inputs>& in, LaneState&& s) {
    return X::state(p, in, std::move(s));
  }
};

}  // namespace orvik::indicators::simd_indicators::two_count_frames
