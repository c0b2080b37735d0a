#pragma once
// What the stateless price transforms (avgprice, medprice, typprice, wcprice)
// share: each bar's value depends on that bar's prices alone, so a one-series
// call, a streaming batch and every asset of a multi-asset call run the same
// loop with nothing carried between bars or calls.
//
// `Member` (one per transform):
//   static constexpr std::size_t kInputs;
//   static double value(double...);  // kInputs prices of one bar
//   static constexpr bool kFused = true;  // optional: value calls std::fma
//   static constexpr bool kFourAtATime = true;  // optional: value is a template
//                                               // over double and Lanes<4>
// and its instantiation of `process` in price_transform.cpp.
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
//
// Defined in price_transform.cpp for each member, not here: the Python layer
// includes this header and is compiled once, for the baseline, so a loop it
// instantiated would be baseline code in every level's extension (wcprice's
// fused multiply-add a library call on every bar).
template <class Member>
types::Result<indicator_types::Outputs> process(const indicator_types::Inputs<Member::kInputs>& inputs);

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
