#pragma once
// The one-series calculation and the streaming batch of the one-input
// recursive filters whose state is stepped by `warm_up` and `run` under
// multipliers drawn from the period alone (highpass, supersmoother).
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "types.hpp"

namespace orvik::indicators::filter_calculation {

// The period is refused unless it is at least 1 (NaN included: it would count
// as 0 and give NaN multipliers, every value NaN, reported as a result), then
// the series must hold n + 1 bars. The first n bars warm the filter.
template <class IndicatorState, auto multipliers_of>
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options) {
  if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t n = common::to_count(options[0]);
  const auto m = multipliers_of(n);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(n, 1)) return types::fail(types::IndicatorError::NotEnoughData);

  decltype(IndicatorState::state) s;
  s.warm_up(x.first(n), m);
  indicator_types::Line out(x.size() - n);
  s.run(x.subspan(n), m, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = {m, s};
  return result;
}

// Every bar of the series continues the saved filter.
template <class IndicatorState>
types::Result<indicator_types::Outputs> batch(IndicatorState& self, const indicator_types::Inputs<1>& inputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  self.state.run(inputs[0], self.multipliers, out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::filter_calculation
