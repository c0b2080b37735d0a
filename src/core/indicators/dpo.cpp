/*
 * Computes the detrended price oscillator for a whole series and then for bars streamed in later.
 * Both routes run the same loop, advance, which slides the window sum, turns it into an average
 * and subtracts that from an earlier value. The first call seeds the sum and its watch from the
 * first `period` values, and the state keeps both with the last `period` inputs, so a later batch
 * resumes where the loop stopped. A state read back from JSON is completed or checked against a
 * watch seeded from its own window.
 */
#include "indicators/dpo.hpp"

#include <type_traits>

#include "common.hpp"
#include "indicators/window_series.hpp"
#include "indicators/window_sum.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::dpo {

using types::IndicatorError;

// Cell j of the outputs is the bar of w[period + j]; `sma` is empty when not
// selected. Out of line, so that the sum stays in a register.
[[gnu::noinline]] double advance(double sum, const double* w, std::uint64_t period, std::uint64_t dpo_period,
                                 double multiplier, std::span<double> out, std::span<double> sma,
                                 window_watch::Watch& watch) {
  // Cell j belongs to w[period + j], so this offset puts lagged[j] exactly dpo_period places
  // before it. With period 4 and dpo_period 3 over 1, 2, 3, 4, 5, cell 0 is the bar of 5:
  // lagged[0] is w[1] = 2, the average of 2 to 5 is 3.5, and the cell gets -1.5. The unsigned
  // subtraction needs dpo_period <= period.
  const double* const lagged = w + (period - dpo_period);
  double* const o = out.data();
  const window_sum::Series term{w};
  // The choice is made once, outside the loop, so no bar tests for the optional line.
  if (sma.empty())
    return window_sum::run(sum, multiplier, period, out.size(), watch, term,
                           [o, lagged](std::size_t j, const auto& average) {
                             using T = std::remove_cvref_t<decltype(average)>;
                             // T is whatever type run hands over for the average, so the lagged
                             // load takes the same width.
                             window_sum::store(o + j, window_sum::load<T>(lagged + j) - average);
                           });
  double* const a = sma.data();
  return window_sum::run(sum, multiplier, period, out.size(), watch, term,
                         [o, a, lagged](std::size_t j, const auto& average) {
                           using T = std::remove_cvref_t<decltype(average)>;
                           window_sum::store(o + j, window_sum::load<T>(lagged + j) - average);
                           window_sum::store(a + j, average);
                         });
}

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, std::uint64_t dpo_period,
                                    double sum, double multiplier, const window_watch::Watch& watch) {
  IndicatorState s;
  // The next batch needs these values twice: as the ones leaving the sum and as the lagged ones.
  s.real = window_series::last(series, period);
  s.multiplier = multiplier;
  s.sum = sum;
  s.dpo_period = dpo_period;
  s.period = period;
  s.watch = watch;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  // At least period + 1 values are needed, since the first cell is the bar after the seed window.
  // The saturating sum keeps a huge period from wrapping to a small one, and the test keeps
  // x.size() - p below from underflowing.
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  const std::uint64_t d = lag(p);
  const double multiplier = 1.0 / static_cast<double>(p);
  indicator_types::Calculation<IndicatorState> result;
  result.outputs = window_series::lines(x.size() - p, flags);
  // Seeded over the same p values as the sum, then updated by advance, so it must exist before
  // that call and be stored after it.
  window_watch::Watch watch = sma::seeded_watch(x.first(p));
  const double sum =
      advance(sma::seed_sum(x, p), x.data(), p, d, multiplier, result.outputs[0], result.outputs[1], watch);
  result.state = IndicatorState::make(x, p, d, sum, multiplier, watch);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return window_series::stream(real, inputs, flags, [&](std::span<const double> window, indicator_types::Outputs& out) {
    // Sum and watch are both written back, so they describe the last bar taken in.
    sum = advance(sum, window.data(), period, dpo_period, multiplier, out[0], out[1], watch);
  });
}

std::optional<std::string> IndicatorState::validate() const {
  if (auto bad = window_series::check(real, period)) return bad;
  // Outside this range, period - dpo_period in advance would wrap, or the lagged read would fall
  // on the current bar.
  if (dpo_period == 0 || dpo_period > period)
    return "invalid state: `dpo_period` = " + std::to_string(dpo_period) + " must lie between 1 and `period` = " +
           std::to_string(period);
  return window_watch::read_check::check(watch, sma::seeded_watch(real), std::isnan(sum),
                                         window_watch::read_check::Nan::stays);
}

void IndicatorState::json_complete() {
  // Where complete answers true, the sum is taken again from the kept window, so that it agrees
  // with a watch seeded from those same values.
  if (window_watch::read_check::complete(watch, sma::seeded_watch(real), std::isnan(sum),
                                        window_watch::read_check::Nan::stays))
    sum = sma::seed_sum(real, period);
}

}  // namespace orvik::indicators::dpo
