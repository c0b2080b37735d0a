#include "indicators/ef.hpp"

#include <cmath>

#include "common.hpp"
#include "indicators/running_window.hpp"

namespace orvik::indicators::ef {

double seed_path(std::span<const double> values, std::uint64_t p) {
  double path = -0.0;
  for (std::uint64_t k = 1; k <= p; ++k) path = path + std::fabs(values[k] - values[k - 1]);
  return path;
}

double init(std::span<const double> series, std::uint64_t p, std::span<double> out) {
  const double path = seed_path(series, p);
  out[0] = ratio(series[p] - series[0], path);
  return path;
}

double run(double path, std::span<const double> window, std::uint64_t p, std::span<double> out) {
  const std::size_t bars = window.size() - p - 1;
  for (std::size_t j = 0; j < bars; ++j) {
    double r;
    if (window_refresh::suspect(window[j], window[p + 1 + j])) [[unlikely]]
      r = step_or_refresh(path, window.data() + j, p);
    else
      r = step(path, window[p + 1 + j], window[p + j], window[j + 1], window[j]);
    if (!out.empty()) out[j] = r;
  }
  return path;
}

types::Result<std::uint64_t> period_for(double period, std::size_t length) {
  if (!common::valid_period(period)) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(period);
  if (length < common::sat_add(p, 1)) return types::fail(types::IndicatorError::NotEnoughData);
  return p;
}

std::optional<std::string> check_window(std::size_t kept, std::uint64_t period) {
  if (period == 0) return std::string("invalid state: `period` must be at least 1");
  if (kept == 0 || kept - 1 != period)
    return "invalid state: `real` holds " + std::to_string(kept) + " values, expected `period` + 1";
  return std::nullopt;
}

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, double sum) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period + 1), series.end());
  s.period = period;
  s.sum = sum;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  const std::span<const double> x = inputs[0];
  const auto period = period_for(options[0], x.size());
  if (!period) return types::fail(period.error());
  const std::uint64_t p = *period;

  indicator_types::Line out(x.size() - p);
  double path = init(x, p, out);
  path = run(path, x, p, std::span<double>(out).subspan(1));

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(x, p, path);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  return running_window::stream<1>({&real}, inputs,
                                   [&](std::span<double> out) { sum = run(sum, real, period, out); });
}

std::optional<std::string> IndicatorState::validate() const { return check_window(real.size(), period); }

}  // namespace orvik::indicators::ef
