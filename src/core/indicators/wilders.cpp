/*
 * Smooths one series by carrying a weighted previous value, seeded from the mean of the first n
 * values. A full calculation checks the period and length, seeds, then runs ema::smooth_series
 * over the remaining values and keeps the multipliers and last smoothed value as state. Streaming
 * feeds later values through the same routine from that state, so it must receive them in series
 * order.
 */
#include "indicators/wilders.hpp"

#include <algorithm>
#include <vector>

#include "common.hpp"
#include "indicators/ema.hpp"

namespace orvik::indicators::wilders {

using types::IndicatorError;

Multipliers multipliers(std::uint64_t n) {
  // n must be at least 1, since n - 1 is unsigned and would wrap at 0. For n = 4 the pair is 0.75
  // and 0.25; for n = 1 it is 0 and 1.
  const double m0 = static_cast<double>(n - 1) / static_cast<double>(n);
  return {m0, 1.0 - m0};
}

double mean(std::span<const double> x, std::uint64_t n, double zero) {
  const std::uint64_t k = std::min<std::uint64_t>(x.size(), n);
  double sum = zero;
  for (std::uint64_t t = 0; t < k; ++t) sum = sum + x[t];
  return sum / static_cast<double>(n);
}

std::tuple<double, double, double> init_state(std::span<const double> x, std::uint64_t n) {
  const Multipliers m = multipliers(n);
  return {mean(x, n, -0.0), m.first, m.second};
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period refuses NaN too, which would otherwise count as 0 and give
  // an all-NaN series reported as a result.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  // The length check leaves at least one value here. The seed itself is not output: 10 values with
  // p = 4 give 6 results, the first for x[4].
  indicator_types::Line out(x.size() - p);
  const auto [seed, m0, m1] = init_state(x, p);
  const double w = ema::smooth_series(seed, m0, m1, x.subspan(p), out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = {{m0, m1}, w};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  // The held value is both the start of this run and replaced by its end, ready for the next call.
  wilders = ema::smooth_series(wilders, multipliers.first, multipliers.second, inputs[0], out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::wilders
