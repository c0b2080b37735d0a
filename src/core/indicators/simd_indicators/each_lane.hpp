#pragma once
// The batch forms that run the one-series calculation once per lane, kept
// apart from the lane engine: a descriptor that includes them parses no
// scheduler.
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "indicator_types.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::frames {

namespace detail {

// The IndicatorState inside a types::Result<Calculation<IndicatorState>>.
template <class R>
using CalculationState = std::remove_cvref_t<decltype(std::declval<R&>()->state)>;

}  // namespace detail

template <std::size_t I, std::size_t N>
using Assets = std::array<indicator_types::Inputs<I>, N>;
template <std::size_t M, std::size_t N>
using OptionSets = std::array<std::array<double, M>, N>;

using indicator_types::BatchCalculation;
using indicator_types::Inputs;

// ---- frames that run the one-series calculation per lane -----------------

// `one(asset)` returns types::Result<Calculation<IndicatorState>>; the first
// failing asset, in the caller's order, decides the error.
template <std::size_t I, std::size_t N, class One>
auto each_asset(const Assets<I, N>& assets, One&& one)
    -> types::Result<BatchCalculation<detail::CalculationState<decltype(one(assets[0]))>>> {
  BatchCalculation<detail::CalculationState<decltype(one(assets[0]))>> result;
  result.outputs.reserve(N);
  result.states.reserve(N);
  for (const Inputs<I>& a : assets) {
    auto r = one(a);
    if (!r) return types::fail(r.error());
    result.outputs.push_back(std::move(r->outputs));
    result.states.push_back(std::move(r->state));
  }
  return result;
}

// `one(inputs, set)` returns types::Result<Calculation<IndicatorState>>; the
// first failing option set, in the caller's order, decides the error.
template <std::size_t I, std::size_t M, std::size_t N, class One>
auto each_option_set(const Inputs<I>& inputs, const OptionSets<M, N>& sets, One&& one)
    -> types::Result<BatchCalculation<detail::CalculationState<decltype(one(inputs, sets[0]))>>> {
  BatchCalculation<detail::CalculationState<decltype(one(inputs, sets[0]))>> result;
  result.outputs.reserve(N);
  result.states.reserve(N);
  for (const auto& set : sets) {
    auto r = one(inputs, set);
    if (!r) return types::fail(r.error());
    result.outputs.push_back(std::move(r->outputs));
    result.states.push_back(std::move(r->state));
  }
  return result;
}

}  // namespace orvik::indicators::simd_indicators::frames
