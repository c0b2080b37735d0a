#pragma once
// What the stateless price transforms (avgprice, medprice, typprice, wcprice)
// share: each bar's value depends on that bar's prices alone, so a one-series
// call, a streaming batch and every asset of a multi-asset call run the same
// loop with nothing carried between bars or calls.
//
// `Member` (one per transform):
//   static constexpr std::size_t kInputs;
//   static double value(double...);  // kInputs prices of one bar
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::price_transform {

// The checks of validate_inputs with a minimum of one bar (an empty first
// series is NotEnoughData, a series of another length InvalidInputs), then
// the member's value for every bar into the one output series.
template <class Member>
types::Result<indicator_types::Outputs> process(const indicator_types::Inputs<Member::kInputs>& inputs) {
  if (auto ok = indicator_types::check_batch<Member::kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t n = inputs[0].size();
  indicator_types::Line out(n);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    for (std::size_t i = 0; i < n; ++i) out[i] = Member::value(inputs[I][i]...);
  }(std::make_index_sequence<Member::kInputs>{});
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

// Empty: saved and read as the JSON literal null. Streaming returns exactly
// what indicator() returns for the same bars and leaves the state as it was.
template <class Member>
struct IndicatorState {
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<Member::kInputs>& inputs,
                                                          indicator_types::OptionalOutputs = std::nullopt) {
    return process<Member>(inputs);
  }
  ORVIK_JSON_UNIT_RECORD(IndicatorState)
};

template <class Member>
types::Result<indicator_types::Calculation<IndicatorState<Member>>> indicator(
    const indicator_types::Inputs<Member::kInputs>& inputs, const std::array<double, 0>&,
    indicator_types::OptionalOutputs = std::nullopt) {
  auto r = process<Member>(inputs);
  if (!r) return types::fail(r.error());
  return indicator_types::Calculation<IndicatorState<Member>>{std::move(*r), {}};
}

}  // namespace orvik::indicators::price_transform
