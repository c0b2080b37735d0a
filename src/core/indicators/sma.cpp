/*
 * Computes the simple moving average of one series, first over a whole input and then over later
 * batches. indicator() seeds a sum and its watch from the first p values, slides both through
 * run(), and leaves the last p inputs in the state. batch_indicator() resumes from that sum, watch
 * and window, so the three must describe the same bar. Restored states go through validate() and
 * json_complete(), which both compare against a watch taken afresh from the window.
 */
#include "indicators/sma.hpp"

#include <algorithm>
#include <cmath>

#include "common.hpp"
#include "numeric/lanes.hpp"
#include "indicators/window_series.hpp"
#include "indicators/window_sum.hpp"

namespace orvik::indicators::sma {

using types::IndicatorError;

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, double sum,
                                    double multiplier, const window_watch::Watch& watch) {
  IndicatorState s;
  // The series must hold at least `period` values, or the start iterator falls before its
  // beginning.
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period), series.end());
  s.multiplier = multiplier;
  s.sum = sum;
  s.period = period;
  s.watch = watch;
  return s;
}

window_watch::Watch seeded_watch(std::span<const double> window) {
  return window_sum::seeded(window.size(), [&](std::size_t k) { return window[k]; });
}

// The running sum stays in a register only when the loop is a function of its
// own: inlined into indicator() beside the growth of the output vectors, GCC
// kept it in memory and every bar waited on a store and a reload. Bar j
// takes in x[j + p] and gives back x[j].
[[gnu::noinline]] double run(std::span<const double> x, std::uint64_t p, double sum, double multiplier,
                             std::span<double> out, window_watch::Watch& watch, bool cold) {
  const double* const v = x.data();
  double* const o = out.data();
  return window_sum::run(
      sum, multiplier, p, out.size(), watch, window_sum::Series{v, cold},
      [o](std::size_t j, const auto& mean) { window_sum::store(o + j, mean); });
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
                                indicator_types::OptionalOutputs) {
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  // The addition saturates, so a huge period cannot wrap to a small minimum length and pass.
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t n = x.size();
  indicator_types::Line out(n - p);
  const double multiplier = 1.0 / static_cast<double>(p);
  window_watch::Watch watch = seeded_watch(x.first(p));
  // With p = 3 and x = 1, 2, 3, 4, 5 the seed is 6; the cells then hold (4 - 1 + 6) / 3 = 3 and (5
  // - 2 + 9) / 3 = 4.
  const double sum = run(x, p, seed_sum(x, p), multiplier, out, watch);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(x, p, sum, multiplier, watch);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // Checked before any field changes, so a refused batch leaves the state as it was.
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Line out(m);
  // The old window goes in front so that new bar j sits at real[period + j], and the value it
  // displaces at real[j].
  real.insert(real.end(), y.begin(), y.end());
  sum = run(real, period, sum, multiplier, out, watch);
  // Dropping the m oldest leaves `period` values again: with period 3 and m = 2, a b c d e becomes
  // c d e.
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  // The window's shape is checked first, since the watch comparison is built from `real`.
  if (auto bad = window_series::check(real, period)) return bad;
  return window_watch::read_check::check(watch, seeded_watch(real), std::isnan(sum), window_watch::read_check::Nan::stays);
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(watch, seeded_watch(real), std::isnan(sum), window_watch::read_check::Nan::stays))
    sum = seed_sum(real, period);
}

}  // namespace orvik::indicators::sma
