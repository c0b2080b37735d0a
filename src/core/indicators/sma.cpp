#include "indicators/sma.hpp"

#include <algorithm>

#include "common.hpp"
#include "indicators/window_series.hpp"

namespace orvik::indicators::sma {

using types::IndicatorError;

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, double sum,
                                    double multiplier) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.multiplier = multiplier;
  s.sum = sum;
  s.period = period;
  return s;
}

double seed_sum(std::span<const double> series, std::uint64_t period) {
  double sum = 0.0;
  for (std::uint64_t k = 0; k < period; ++k) sum = sum + series[k];
  return sum;
}

namespace {

// The running sum stays in a register only when the loop is a function of its
// own: inlined into indicator() beside the growth of the output vectors, GCC
// kept it in memory and every bar waited on a store and a reload.
[[gnu::noinline]] double run(std::span<const double> x, std::uint64_t p, double sum, double multiplier,
                             std::span<double> out) {
  for (std::size_t j = 0; j < out.size(); ++j) out[j] = step(sum, x[j + p], x[j], multiplier);
  return sum;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
                                indicator_types::OptionalOutputs) {
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t n = x.size();
  indicator_types::Line out(n - p);
  const double multiplier = 1.0 / static_cast<double>(p);
  const double sum = run(x, p, seed_sum(x, p), multiplier, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(x, p, sum, multiplier);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Line out(m);
  real.insert(real.end(), y.begin(), y.end());
  for (std::size_t j = 0; j < m; ++j) out[j] = step(sum, real[j + period], real[j], multiplier);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  return window_series::check(real, period);
}

}  // namespace orvik::indicators::sma
