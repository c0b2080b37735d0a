#include "indicators/wma.hpp"

#include "indicators/window_look.hpp"
#include "indicators/window_series.hpp"

namespace orvik::indicators::wma {

using types::IndicatorError;

State State::init_state(std::span<const double> values) {
  State s;
  seed_sums(s, values.size(), [&](std::uint64_t j) { return values[j]; });
  return s;
}

Multipliers multipliers(std::uint64_t period) {
  const double w = static_cast<double>(period);
  return {1.0 / w, ((w + 1.0) * w) * 0.5, w};
}

void run(State& state, std::span<const double> window, std::uint64_t period, const Multipliers& multipliers,
         std::span<double> wma, std::span<double> sma) {
  const auto [inv, divisor, weight] = multipliers;
  const double* newest = window.data() + period;
  const double* oldest = window.data();
  double* average = wma.data();
  double* mean = sma.empty() ? nullptr : sma.data();
  // The bars in stretches, looked at after they ran (window_look.hpp); a
  // bar whose leaving value is large beside the newest goes through
  // sums_or_refresh. The sums travel by value: through the reference every
  // output store might alias them, and they would make a round trip through
  // memory on every bar.
  window_refresh::Range entered;  // of the stretch's newest values
  const auto plain = [&](State s, std::size_t from, std::size_t to) {
    // The constants in locals too, where no output store may alias them.
    const double d = divisor, w = weight, f = inv;
    double* const avg = average;
    window_refresh::Range r;
    if (mean != nullptr) {
      double* const sm = mean;
      for (std::size_t i = from; i < to; ++i) {
        r.take(newest[i]);
        avg[i] = cycle_wma(s, newest[i], oldest[i], d, w);
        sm[i] = f * s.sum;
      }
    } else {
      for (std::size_t i = from; i < to; ++i) {
        r.take(newest[i]);
        avg[i] = cycle_wma(s, newest[i], oldest[i], d, w);
      }
    }
    entered = r;
    return s;
  };
  const auto look = [&](std::size_t from, std::size_t to) {
    if (window_look::calm(entered, oldest + from, period, to - from)) return to;
    return from + window_refresh::next_suspect(oldest + from, newest + from, to - from);
  };
  const auto careful = [&](State s, std::size_t i) {
    const Moved m = sums_or_refresh(s, newest + i, oldest + i, period, weight);
    average[i] = m.weighted / divisor;
    if (mean != nullptr) mean[i] = inv * m.sums.sum;
    return m.sums;
  };
  state = window_look::stretches(wma.size(), state, plain, look, careful);
}

IndicatorState IndicatorState::make(std::span<const double> series, const Multipliers& multipliers,
                                    const State& state, std::uint64_t period) {
  IndicatorState s;
  s.real = window_series::last(series, period);
  s.multipliers = multipliers;
  s.state = state;
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away, which would count as period 0 (D = 0).
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data(p)) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = window_series::lines(x.size() - p, flags);

  const Multipliers m = multipliers(p);
  State state = State::init_state(x.first(p));
  run(state, x, p, m, result.outputs[0], result.outputs[1]);
  result.state = IndicatorState::make(x, m, state, p);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return window_series::stream(real, inputs, flags, [&](std::span<const double> window, indicator_types::Outputs& out) {
    run(state, window, period, multipliers, out[0], out[1]);
  });
}

std::optional<std::string> IndicatorState::validate() const { return window_series::check(real, period); }

}  // namespace orvik::indicators::wma
