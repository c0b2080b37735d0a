#include "indicators/wma.hpp"

namespace orvik::indicators::wma {

using types::IndicatorError;

State State::init_state(std::span<const double> values) {
  State s;
  for (std::size_t j = 0; j < values.size(); ++j) {
    // The weight as a double from the count (exact below 2^53).
    const double weight = static_cast<double>(j) + 1.0;
    s.sum = s.sum + values[j];
    s.weighted_sum = s.weighted_sum + values[j] * weight;
  }
  return s;
}

Multipliers multipliers(std::uint64_t period) {
  const double w = static_cast<double>(period);
  return {1.0 / w, ((w + 1.0) * w) * 0.5, w};
}

void run(State& state, std::span<const double> window, std::uint64_t period, const Multipliers& multipliers,
         std::span<double> wma, std::span<double> sma) {
  const auto [inv, divisor, weight] = multipliers;
  const std::span<const double> newest = window.subspan(period);
  for (std::size_t i = 0; i < wma.size(); ++i) {
    wma[i] = cycle_wma(state, newest[i], window[i], divisor, weight);
    if (!sma.empty()) sma[i] = inv * state.sum;
  }
}

IndicatorState IndicatorState::make(std::span<const double> series, const Multipliers& multipliers,
                                    const State& state, std::uint64_t period) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.multipliers = multipliers;
  s.state = state;
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away, which would count as period 0 (D = 0).
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data(p)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t n = x.size() - p;
  indicator_types::Calculation<IndicatorState> result;
  result.outputs.resize(2);
  result.outputs[0].resize(n);
  if (indicator_types::selected(flags, 0)) result.outputs[1].resize(n);

  const Multipliers m = multipliers(p);
  State state = State::init_state(x.first(p));
  run(state, x, p, m, result.outputs[0], result.outputs[1]);
  result.state = IndicatorState::make(x, m, state, p);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs outputs(2);
  outputs[0].resize(m);
  if (indicator_types::selected(flags, 0)) outputs[1].resize(m);
  real.insert(real.end(), y.begin(), y.end());
  run(state, real, period, multipliers, outputs[0], outputs[1]);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (real.size() != period)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` = " +
           std::to_string(period);
  return std::nullopt;
}

}  // namespace orvik::indicators::wma
