/*
 * Runs a sliding-window extreme over a whole series, then over later bars as they arrive. The
 * first call checks its option, steps a tracker through every full window and packs that tracker
 * with the newest inputs into a state. Each batch joins its bars to those inputs, resumes the same
 * tracker and trims the buffer again. A restored state should pass validation before its first
 * batch, which takes the buffer length and periods as given.
 */
#pragma once
// Definitions of rolling_extreme.hpp, instantiated once per side in max.cpp
// and min.cpp.
#include "common.hpp"
#include "indicators/rolling_extreme.hpp"

namespace orvik::indicators::rolling_extreme {

template <class Side>
IndicatorState<Side> IndicatorState<Side>::make(std::span<const double> series, const Tracker& state,
                                                Periods periods) {
  IndicatorState s;
  // The series must hold at least period - 1 values, or the start iterator falls before its
  // beginning; a period of 1 keeps none.
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(periods.second), series.end());
  s.state = state;
  s.periods = periods;
  return s;
}

template <class Side>
types::Result<indicator_types::Calculation<IndicatorState<Side>>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                            const std::array<double, 1>& options,
                                                                            indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away: it would count as a period of 0, whose
  // period - 1 wraps and leaves cells unwritten.
  if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  // Keeps the output length below from wrapping: 5 values with period 3 give 5 - 3 + 1 = 3
  // windows, 2 values are refused.
  if (x.size() < p) return types::fail(types::IndicatorError::NotEnoughData);

  indicator_types::Line out(x.size() - p + 1);
  // Primed with a trail of p, the first bar rescans its whole window.
  typename Side::State tracker{x[0], p};
  rolling_extreme::cycle(x, p, p - 1, out, tracker, kScans.width(p));

  indicator_types::Calculation<IndicatorState<Side>> result;
  result.outputs.push_back(std::move(out));
  // Comes after the cycle, which has advanced the tracker to the last bar.
  result.state = IndicatorState<Side>::make(x, tracker, {p, p - 1});
  return result;
}

template <class Side>
types::Result<indicator_types::Outputs> IndicatorState<Side>::batch_indicator(
    const indicator_types::Inputs<1>& inputs, indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const auto [p, keep] = periods;
  // With period 3, two kept values and four new bars make six; starting at index 2, the cycle
  // writes four outputs, one per new bar.
  real.insert(real.end(), y.begin(), y.end());
  indicator_types::Line out(y.size());
  rolling_extreme::cycle(real, p, keep, out, state, kScans.width(p));
  real.erase(real.begin(), real.end() - static_cast<std::ptrdiff_t>(keep));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

template <class Side>
std::optional<std::string> IndicatorState<Side>::validate() const {
  const auto [p, keep] = periods;
  // Tested first, since p - 1 would wrap at zero.
  if (p == 0) return "invalid state: the period in `periods` must be at least 1";
  if (keep != p - 1)
    return "invalid state: `periods` must be (period, period - 1), got (" + std::to_string(p) + ", " +
           std::to_string(keep) + ")";
  if (real.size() != keep)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected period - 1 = " +
           std::to_string(keep);
  if (auto message = state.check_trail(p)) return "invalid state: " + *message;
  return std::nullopt;
}

}  // namespace orvik::indicators::rolling_extreme
