#pragma once
// Definitions of the lagged_difference templates; included only by the .cpp
// of each indicator, which instantiates them for its Rule.
#include <algorithm>
#include <utility>

#include "common.hpp"
#include "indicators/lagged_difference.hpp"
#include "indicators/window_series.hpp"

namespace orvik::indicators::lagged_difference {

namespace detail {

// Every output at `cells` values, an optional one only when its flag selects it.
template <class Rule>
indicator_types::Outputs allocate(std::size_t cells, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(Rule::outputs);
  out[0].resize(cells);
  for (std::size_t k = 1; k < Rule::outputs; ++k)
    if (indicator_types::selected(flags, k - 1)) out[k].resize(cells);
  return out;
}

// Cell j of every allocated output compares current[j] with base[j]. No cell
// depends on another, so four go at a time: the lane step rounds each lane
// as the scalar step does, and a ratio's division, the whole cost of a cell,
// then runs on vectors instead of one value after the other.
template <class Rule>
void fill(indicator_types::Outputs& out, const double* current, const double* base) {
  using Four = simd_indicators::Lanes<4>;
  const std::size_t cells = out[0].size();
  std::array<double*, Rule::outputs> to;
  for (std::size_t k = 0; k < Rule::outputs; ++k) to[k] = out[k].empty() ? nullptr : out[k].data();
  // Whether any optional line is written is decided once: tested on every
  // four cells, the optional values were kept (on the stack) for a store
  // that mostly does not happen. What the loop reads goes by value, as
  // parameters (a closure's captures live in memory).
  const auto pass = []<bool Optional>(const double* current, const double* base,
                                      const std::array<double*, Rule::outputs> to, const std::size_t cells) {
    std::size_t j = 0;
    for (; j + Four::size <= cells; j += Four::size) {
      const auto v = Rule::step(Four::load(current + j), Four::load(base + j));
      v[0].store(to[0] + j);
      if constexpr (Optional)
        for (std::size_t k = 1; k < Rule::outputs; ++k)
          if (to[k] != nullptr) v[k].store(to[k] + j);
    }
    for (; j < cells; ++j) {
      const std::array<double, Rule::outputs> v = Rule::step(current[j], base[j]);
      to[0][j] = v[0];
      if constexpr (Optional)
        for (std::size_t k = 1; k < Rule::outputs; ++k)
          if (to[k] != nullptr) to[k][j] = v[k];
    }
  };
  if (std::any_of(to.begin() + 1, to.end(), [](const double* p) { return p != nullptr; }))
    pass.template operator()<true>(current, base, to, cells);
  else
    pass.template operator()<false>(current, base, to, cells);
}

}  // namespace detail

template <class Rule>
IndicatorState<Rule> IndicatorState<Rule>::make(std::span<const double> series, std::uint64_t period) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.period = period;
  return s;
}

template <class Rule>
types::Result<indicator_types::Calculation<IndicatorState<Rule>>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                          const std::array<double, 1>& options,
                                                                          indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, Rule::extra)) return types::fail(types::IndicatorError::NotEnoughData);

  indicator_types::Calculation<IndicatorState<Rule>> result;
  result.outputs = detail::allocate<Rule>(x.size() - p, flags);
  detail::fill<Rule>(result.outputs, x.data() + p, x.data());
  result.state = IndicatorState<Rule>::make(x, p);
  return result;
}

template <class Rule>
types::Result<indicator_types::Outputs> IndicatorState<Rule>::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                             indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs out = detail::allocate<Rule>(m, flags);
  real.insert(real.end(), y.begin(), y.end());
  detail::fill<Rule>(out, real.data() + period, real.data());
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

template <class Rule>
std::optional<std::string> IndicatorState<Rule>::validate() const {
  return window_series::check(real, period);
}

}  // namespace orvik::indicators::lagged_difference
