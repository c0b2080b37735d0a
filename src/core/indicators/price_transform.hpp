#pragma once
// What the stateless price transforms (avgprice, medprice, typprice, wcprice)
// share: each bar's value depends on that bar's prices alone, so a one-series
// call, a streaming batch and every asset of a multi-asset call run the same
// loop with nothing carried between bars or calls.
#include <cstddef>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "types.hpp"

namespace orvik::indicators::price_transform {

// The checks of validate_inputs with a minimum of one bar (an empty first
// series is NotEnoughData, a series of another length InvalidInputs), then
// value(bar prices...) for every bar into the one output series.
template <std::size_t N, class Value>
types::Result<indicator_types::Outputs> compute(const indicator_types::Inputs<N>& inputs, Value value) {
  if (auto ok = indicator_types::check_batch<N>(inputs); !ok) return types::fail(ok.error());
  const std::size_t n = inputs[0].size();
  std::vector<double> out(n);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    for (std::size_t i = 0; i < n; ++i) out[i] = value(inputs[I][i]...);
  }(std::make_index_sequence<N>{});
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

// The one-series result: the outputs and the (empty) state.
template <class State>
types::Result<indicator_types::Calculation<State>> with_state(types::Result<indicator_types::Outputs>&& r) {
  if (!r) return types::fail(r.error());
  return indicator_types::Calculation<State>{std::move(*r), State{}};
}

}  // namespace orvik::indicators::price_transform
