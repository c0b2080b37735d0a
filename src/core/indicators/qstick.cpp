#include "indicators/qstick.hpp"

#include "common.hpp"
#include "indicators/sma.hpp"
#include "indicators/window_sum.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::qstick {

using types::IndicatorError;

namespace {

// A bar's body, the term its sum takes in.
struct Body {
  const double* open;
  const double* close;
  double operator()(std::size_t i) const { return close[i] - open[i]; }
  struct Size {
    template <class T>
    T operator()(const std::array<T, 2>& x) const {
      return numeric::abs(x[0] - x[1]);
    }
  };
  auto magnitudes(std::uint64_t p) const { return window_watch::of(Size{}, close + p, open + p); }
};

// Cell j of `out` is the bar at period + j: its body enters the sum, the
// body of bar j leaves it. Each body is formed before the two are
// differenced. Out of line, so that the sum stays in a register.
[[gnu::noinline]] double advance(double sum, const double* open, const double* close, std::uint64_t period,
                                 double multiplier, std::span<double> out, window_watch::Watch& watch) {
  double* const o = out.data();
  return window_sum::run(sum, multiplier, period, out.size(), watch, Body{open, close},
                         [o](std::size_t j, double mean) { o[j] = mean; });
}

// The watch of the first `period` bodies.
window_watch::Watch seeded(const double* open, const double* close, std::uint64_t period) {
  return window_sum::seeded(period, [open, close](std::size_t i) { return close[i] - open[i]; });
}

}  // namespace

IndicatorState IndicatorState::make(std::span<const double> open, std::span<const double> close, std::uint64_t period,
                                    double sum, double multiplier, const window_watch::Watch& watch) {
  IndicatorState s;
  s.open.assign(open.end() - static_cast<std::ptrdiff_t>(period), open.end());
  s.close.assign(close.end() - static_cast<std::ptrdiff_t>(period), close.end());
  s.period = period;
  s.sum = sum;
  s.multiplier = multiplier;
  s.watch = watch;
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
  window_watch::Watch watch = seeded(open.data(), close.data(), p);
  sum = advance(sum, open.data(), close.data(), p, multiplier, out, watch);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(open, close, p, sum, multiplier, watch);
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
  sum = advance(sum, open.data(), close.data(), period, multiplier, out, watch);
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
  return window_watch::read_check::check(watch, seeded(open.data(), close.data(), period), std::isnan(sum),
                                         window_watch::read_check::Nan::stays);
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(watch, seeded(open.data(), close.data(), period), std::isnan(sum),
                                        window_watch::read_check::Nan::stays)) {
    sum = 0.0;
    for (std::uint64_t k = 0; k < period; ++k) sum = sum + (close[k] - open[k]);
  }
}

}  // namespace orvik::indicators::qstick
