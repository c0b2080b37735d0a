/*
 * Computes the efficiency ratio over a whole series and over streamed bars, carrying the path
 * length from one bar to the next. The first call takes period_for, init for the first ratio and
 * run for the rest; a streamed batch goes straight to run with the stored path and watch. The
 * state keeps period + 1 inputs, because a window of `period` changes has one more value than
 * changes.
 */
#include "indicators/ef.hpp"

#include <cmath>

#include "common.hpp"
#include "indicators/running_window.hpp"

namespace orvik::indicators::ef {

double init(std::span<const double> series, std::uint64_t p, std::span<double> out) {
  const double path = seed_path(series, p);
  // With p = 2 over 1, 3, 2, 5 the seed path is 2 + 1 = 3 and the net move 1, so the first ratio
  // is 1/3. The next bar adds 3 and drops 2: path 4, net move 2, ratio 0.5.
  out[0] = ratio(series[p] - series[0], path);
  return path;
}

namespace {

// The path after each bar of `window` past its first p + 1 values, the ratio
// of bar j written into out[j]. A function of its own, the path carried by
// value (ef::walk).
[[gnu::noinline]] double run(double path, window_watch::Watch& watch, std::span<const double> window,
                             std::uint64_t p, std::span<double> out) {
  struct Carried {
    double path;
  };
  // A window of exactly p + 1 values gives no bars; fewer would wrap the unsigned count.
  const std::size_t bars = window.size() - p - 1;
  const Carried c = walk(Carried{path}, watch, window.data(), p, bars, out.data());
  return c.path;
}

}  // namespace

types::Result<std::uint64_t> period_for(double period, std::size_t length) {
  if (!common::valid_period(period)) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(period);
  if (length < common::sat_add(p, 1)) return types::fail(types::IndicatorError::NotEnoughData);
  return p;
}

std::optional<std::string> check_window(std::size_t kept, std::uint64_t period) {
  if (period == 0) return std::string("invalid state: `period` must be at least 1");
  // Zero is tested first because kept - 1 would wrap and could equal the largest period. Comparing
  // kept - 1 also avoids period + 1, which could itself wrap to 0.
  if (kept == 0 || kept - 1 != period)
    return "invalid state: `real` holds " + std::to_string(kept) + " values, expected `period` + 1";
  return std::nullopt;
}

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, double sum,
                                    const window_watch::Watch& watch) {
  IndicatorState s;
  // The series must hold at least period + 1 values, which period_for has ensured for the first
  // call.
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period + 1), series.end());
  s.period = period;
  s.sum = sum;
  s.watch = watch;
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
  window_watch::Watch watch = seeded_watch(x.data(), p);
  // Cell 0 is already written by init, so run starts at cell 1 and fills the other n - p - 1.
  path = run(path, watch, x, p, std::span<double>(out).subspan(1));

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(x, p, path, watch);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // A refused batch returns here, before the window, path or watch changes.
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  // The lambda passes `real` itself as the window, and run counts its bars from that size, so the
  // new inputs must already stand behind the kept ones when it is called.
  return running_window::stream<1>({&real}, inputs,
                                   [&](std::span<double> out) { sum = run(sum, watch, real, period, out); });
}

std::optional<std::string> IndicatorState::validate() const {
  // This must come first: seeding the watch reads real[0] to real[period].
  if (auto bad = check_window(real.size(), period)) return bad;
  return window_watch::read_check::check(watch, seeded_watch(real.data(), period), std::isnan(sum),
                                         window_watch::read_check::Nan::stays);
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(watch, seeded_watch(real.data(), period), std::isnan(sum),
                                         window_watch::read_check::Nan::stays))
    sum = seed_path(real, period);
}

}  // namespace orvik::indicators::ef
