#include "indicators/qstick.hpp"

#include "common.hpp"
#include "indicators/sma.hpp"

namespace orvik::indicators::qstick {

using types::IndicatorError;

namespace {

// Cell j of `out` is the bar at period + j: its body enters the sum, the
// body of bar j leaves it. Each body is formed before the two are differenced.
void advance(double& sum, const double* open, const double* close, std::uint64_t period, double multiplier,
             std::span<double> out) {
  double total = sum;  // in a register, not stored and reloaded around every output
  for (std::size_t j = 0; j < out.size(); ++j)
    out[j] = sma::step(total, close[period + j] - open[period + j], close[j] - open[j], multiplier);
  sum = total;
}

}  // namespace

IndicatorState IndicatorState::make(std::span<const double> open, std::span<const double> close, std::uint64_t period,
                                    double sum, double multiplier) {
  IndicatorState s;
  s.open.assign(open.end() - static_cast<std::ptrdiff_t>(period), open.end());
  s.close.assign(close.end() - static_cast<std::ptrdiff_t>(period), close.end());
  s.period = period;
  s.sum = sum;
  s.multiplier = multiplier;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const auto [open, close] = inputs;
  if (auto ok = common::validate_inputs({open, close}, common::sat_add(p, 1)); !ok) return types::fail(ok.error());

  double sum = 0.0;
  for (std::uint64_t k = 0; k < p; ++k) sum = sum + (close[k] - open[k]);
  const double multiplier = 1.0 / static_cast<double>(p);
  indicator_types::Line out(open.size() - p);
  advance(sum, open.data(), close.data(), p, multiplier, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(open, close, p, sum, multiplier);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  const auto [new_open, new_close] = inputs;
  const std::size_t m = new_open.size();
  indicator_types::Line out(m);
  open.insert(open.end(), new_open.begin(), new_open.end());
  close.insert(close.end(), new_close.begin(), new_close.end());
  advance(sum, open.data(), close.data(), period, multiplier, out);
  close.erase(close.begin(), close.begin() + static_cast<std::ptrdiff_t>(m));
  open.erase(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (open.size() != period || close.size() != period)
    return "invalid state: `open` and `close` hold " + std::to_string(open.size()) + " and " +
           std::to_string(close.size()) + " values, expected `period` = " + std::to_string(period) + " each";
  return std::nullopt;
}

}  // namespace orvik::indicators::qstick
