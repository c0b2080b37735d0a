#include "indicators/trima.hpp"

#include <algorithm>

#include "indicators/running_window.hpp"
#include "indicators/window_look.hpp"

namespace orvik::indicators::trima {

Weights Weights::of(std::uint64_t period) {
  const std::uint64_t half = period >> 1;
  const std::uint64_t trail = period - half;
  return {.lead_start = (period | 1) - half,
          .trail_len = trail,
          .multiplier = 1.0 / static_cast<double>((half + 1) * trail),
          .period = period};
}

State State::init_state(std::span<const double> values, std::uint64_t period) {
  const Weights w = Weights::of(period);
  const std::uint64_t n = std::min<std::uint64_t>(period == 0 ? 0 : period - 1, values.size());
  State s;
  double weight = 1.0;
  for (std::uint64_t k = 0; k < n; ++k) {
    if (k >= w.lead_start) s.lead_sum = s.lead_sum + values[k];
    if (k < w.trail_len) s.trail_sum = s.trail_sum + values[k];
    s.weight_sum = s.weight_sum + weight * values[k];
    if (k + 1 < w.trail_len) weight += 1.0;
    if (k + 1 >= w.lead_start) weight -= 1.0;
  }
  return s;
}

void run(State& state, std::span<const double> window, const Weights& w, std::span<double> out) {
  const double* x = window.data();
  const double* y = x + (w.period - 1);
  if (w.period >= 3) {
    const double* lead = x + w.lead_start;
    const double* trail = x + w.trail_len;
    const std::size_t lag = w.period - 1;
    // The bars in stretches, looked at after they ran (window_look.hpp); a
    // bar whose leaving value is large beside the newest goes through
    // step_or_refresh. The sums travel by value, in registers, not stored and
    // reloaded around every output.
    window_refresh::Range entered;  // of the stretch's newest values
    state = window_look::stretches(
        out.size(), state,
        [&](State s, std::size_t from, std::size_t to) {
          const double f = w.multiplier;
          double* const o = out.data();
          window_refresh::Range r;
          for (std::size_t j = from; j < to; ++j) {
            r.take(y[j]);
            o[j] = step(s, y[j], lead[j], trail[j], x[j], f);
          }
          entered = r;
          return s;
        },
        [&](std::size_t from, std::size_t to) {
          if (window_look::calm(entered, x + from, lag, to - from)) return to;
          return from + window_refresh::next_suspect(x + from, y + from, to - from);
        },
        [&](State s, std::size_t j) {
          const Stepped b = step_or_refresh(s, x + j, w);
          out[j] = b.average;
          return b.sums;
        });
    return;
  }
  // Periods 1 and 2 keep no running sum: nothing leaves a window.
  State s = state;  // in registers, not stored and reloaded around every output
  const bool two = w.period == 2;
  for (std::size_t j = 0; j < out.size(); ++j) out[j] = short_step(s, y[j], w.multiplier, two);
  state = s;
}

IndicatorState IndicatorState::make(std::span<const double> series, const State& state, std::uint64_t period,
                                    double multiplier) {
  IndicatorState s;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(period - 1), series.end());
  s.state = state;
  s.multiplier = multiplier;
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  const std::span<const double> x = inputs[0];
  const auto period = running_window::period_for<min_data>(options[0], x.size());
  if (!period) return types::fail(period.error());
  const std::uint64_t p = *period;

  const Weights w = Weights::of(p);
  indicator_types::Line out(x.size() - p + 1);
  State state = State::init_state(x, p);
  run(state, x, w, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(x, state, p, w.multiplier);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  Weights w = Weights::of(period);
  w.multiplier = multiplier;
  return running_window::stream<1>({&real}, inputs, [&](std::span<double> out) { run(state, real, w, out); });
}

std::optional<std::string> IndicatorState::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (real.size() != period - 1)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` - 1 = " +
           std::to_string(period - 1);
  return std::nullopt;
}

}  // namespace orvik::indicators::trima
