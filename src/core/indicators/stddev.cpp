#include "indicators/stddev.hpp"

#include <cmath>

#include "common.hpp"
#include "fault.hpp"

namespace orvik::indicators::stddev {

using types::IndicatorError;

State State::init_state(std::span<const double> values) {
  State s;
  for (const double x : values) {
    s.sum = s.sum + x;
    s.sum_sq = std::fma(x, x, s.sum_sq);
  }
  return s;
}

State State::init_rounded(std::span<const double> values, double zero) {
  State s{zero, zero};
  for (const double x : values) {
    s.sum = s.sum + x;
    s.sum_sq = s.sum_sq + x * x;
  }
  return s;
}

void run(State& state, std::span<const double> window, std::uint64_t period, double multiplier,
         std::span<double> deviation, std::span<double> mean) {
  const std::span<const double> newest = window.subspan(period);
  for (std::size_t i = 0; i < deviation.size(); ++i) {
    const Moments<double> m = step(state, newest[i], window[i], multiplier);
    deviation[i] = m.deviation;
    if (!mean.empty()) mean[i] = m.mean;
  }
}

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, const State& state,
                                    double multiplier) {
  ORVIK_ASSERT(series.size() >= period, "standard deviation state built from fewer values than its period");
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.state = state;
  s.period = period;
  s.multiplier = multiplier;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away, which would count as period 0 and an
  // infinite multiplier.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t n = x.size() - p;
  indicator_types::Calculation<IndicatorState> result;
  result.outputs.resize(2);
  result.outputs[0].resize(n);
  if (indicator_types::selected(flags, 0)) result.outputs[1].resize(n);

  const double multiplier = 1.0 / static_cast<double>(p);
  State state = State::init_state(x.first(p));
  run(state, x, p, multiplier, result.outputs[0], result.outputs[1]);
  result.state = IndicatorState::make(x, p, state, multiplier);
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
  run(state, real, period, multiplier, outputs[0], outputs[1]);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return outputs;
}

std::optional<std::string> check_window(const std::vector<double>& real, std::uint64_t period) {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (real.size() != period)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` = " +
           std::to_string(period);
  return std::nullopt;
}

std::optional<std::string> IndicatorState::validate() const { return check_window(real, period); }

}  // namespace orvik::indicators::stddev
