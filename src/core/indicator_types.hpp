#pragma once
// The streaming contract every IndicatorState keeps.
#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "types.hpp"

namespace orvik::indicator_types {

template <std::size_t N>
using Inputs = std::array<std::span<const double>, N>;

// Flag i selects optional output i; absent or short lists select nothing past their end.
using OptionalOutputs = std::optional<std::span<const bool>>;

using Outputs = std::vector<std::vector<double>>;

constexpr bool selected(OptionalOutputs flags, std::size_t i) {
  return flags.has_value() && flags->size() > i && (*flags)[i];
}

// The only two tests of a streaming step, made before the state is touched:
// an empty first series is NotEnoughData, a series of another length InvalidInputs.
template <std::size_t N>
types::Result<void> check_batch(const Inputs<N>& inputs) {
  static_assert(N >= 1);
  const std::size_t len = inputs[0].size();
  if (len == 0) return types::fail(types::IndicatorError::NotEnoughData);
  for (std::size_t i = 1; i < N; ++i)
    if (inputs[i].size() != len) return types::fail(types::IndicatorError::InvalidInputs);
  return {};
}

// An IndicatorState over N input series continues its calculation over new
// bars: one vector per output (main outputs first, unselected optional
// outputs empty), or an error with the state untouched.
template <class S, std::size_t N>
concept TIndicatorState = requires(S& s, const Inputs<N>& in, OptionalOutputs flags) {
  { s.batch_indicator(in, flags) } -> std::same_as<types::Result<Outputs>>;
};

// What a one-series calculation returns: every output (unselected optional
// outputs empty) and the state that continues it. Each indicator's core offers
//   types::Result<Calculation<IndicatorState>>
//       indicator(const Inputs<I>&, const std::array<double, O>&, OptionalOutputs = {});
template <class State>
struct Calculation {
  Outputs outputs;
  State state;
};

// What a batch frame returns, in the caller's order of assets or option sets.
// The frames are
//   template <std::size_t N> types::Result<BatchCalculation<IndicatorState>>
//       indicator_by_assets(const std::array<Inputs<I>, N>&, const std::array<double, O>&, OptionalOutputs = {});
//   template <std::size_t N> types::Result<BatchCalculation<IndicatorState>>
//       indicator_by_options(const Inputs<I>&, const std::array<std::array<double, O>, N>&, OptionalOutputs = {});
template <class State>
struct BatchCalculation {
  std::vector<Outputs> outputs;
  std::vector<State> states;
};

}  // namespace orvik::indicator_types
