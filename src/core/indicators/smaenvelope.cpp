#include "indicators/smaenvelope.hpp"

#include "indicators/window_series.hpp"

namespace orvik::indicators::smaenvelope {

using types::IndicatorError;

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, double sum,
                                    Multipliers multipliers) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.sum = sum;
  s.period = period;
  s.multipliers = multipliers;
  return s;
}

namespace {

// Cells j of the three lines belong to x[p + j], for every cell they hold.
double run(const double* x, std::uint64_t p, std::array<indicator_types::Line, 3>& out, double sum, Multipliers m) {
  const std::size_t cells = out[0].size();
  for (std::size_t j = 0; j < cells; ++j) {
    const std::array<double, 3> v = step(sum, x[p + j], x[j], m.first, m.second);
    for (std::size_t k = 0; k < 3; ++k) out[k][j] = v[k];
  }
  return sum;
}

indicator_types::Outputs lines(std::array<indicator_types::Line, 3>&& out) {
  indicator_types::Outputs o;
  o.reserve(out.size());
  for (auto& line : out) o.push_back(std::move(line));
  return o;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  if (options[1] <= 0.0) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_length(options)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t cells = x.size() - p;
  std::array<indicator_types::Line, 3> out{indicator_types::Line(cells), indicator_types::Line(cells),
                                           indicator_types::Line(cells)};
  const Multipliers m = multipliers(p, options[1]);
  const double sum = run(x.data(), p, out, sma::seed_sum(x, p), m);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = lines(std::move(out));
  result.state = IndicatorState::make(x, p, sum, m);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t k = y.size();
  std::array<indicator_types::Line, 3> out{indicator_types::Line(k), indicator_types::Line(k),
                                           indicator_types::Line(k)};
  real.insert(real.end(), y.begin(), y.end());
  sum = run(real.data(), period, out, sum, multipliers);
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(k));
  return lines(std::move(out));
}

std::optional<std::string> IndicatorState::validate() const {
  return window_series::check(real, period);
}

}  // namespace orvik::indicators::smaenvelope
