#include "indicators/trima.hpp"

#include <algorithm>
#include <cmath>

#include "indicators/running_window.hpp"

namespace orvik::indicators::trima {

State State::init_state(std::span<const double> values, std::uint64_t period) {
  State s = sums_of(values, period);
  // Periods below 3 keep no running sum, and watch none.
  s.watch = period >= 3 ? watch_of(values.first(std::min<std::uint64_t>(period - 1, values.size())))
                        : window_watch::Watch{0.0, 0};
  return s;
}

window_watch::Watch State::watch_of(std::span<const double> values) {
  return window_watch::seeded(values.size(), [&](std::int64_t k) { return std::fabs(values[k]); });
}

namespace {

// The sums a loop carries, by value: through a reference every output store
// might alias them, and they would make a round trip through memory.
using Carried = Sums<double>;

// The bars for p >= 3, the sums taken afresh from the window after a bar
// where the watch says so (window_watch.hpp). Bar j takes in y[j] =
// x[j + p - 1] and lets x[j] go.
Carried bars(Carried sums, const double* x, const Weights& weights, double* out, std::size_t n,
          window_watch::Watch& watch) {
  const std::uint64_t p = weights.period;
  const double f = weights.multiplier;
  const double* const y = x + (p - 1);
  const double* const lead = x + weights.lead_start;
  const double* const trail = x + weights.trail_len;
  // The loop writes nothing a later bar reads but its line and the sums, so
  // it runs each chunk before the watch decides it (Order::after), finding
  // the scale of what it takes in as it goes: the step waits on its chain of
  // two additions a bar, and beside it the scale costs nothing, where the
  // watch deciding ahead read the series again apart from the loop (5 to
  // 10 % of a bar's time).
  const auto plain = [=]<class... Seen>(Carried s, std::size_t from, std::size_t to, Seen&... seen) {
    [[maybe_unused]] window_watch::Scaling scaling;
    std::size_t j = from;
    if constexpr (sizeof...(Seen) != 0)
      for (; j + 4 <= to; j += 4) {
        scaling.add(numeric::abs(numeric::Quad::load(y + j)));
#pragma GCC unroll 4
        for (std::size_t b = j; b < j + 4; ++b) out[b] = step(s, y[b], lead[b], trail[b], x[b], f);
      }
    for (; j < to; ++j) {
      if constexpr (sizeof...(Seen) != 0) scaling.add(std::fabs(y[j]));
      out[j] = step(s, y[j], lead[j], trail[j], x[j], f);
    }
    (seen.set(0, scaling.scale()), ...);
    return s;
  };
  // Bars [from, to), each stepped and then its sums taken afresh from the
  // p − 1 values after it; compiled per short span (window_watch::by_span).
  // (Its stretch form finds no scale: windows summed afresh at every bar ask
  // theirs only to rule out a NaN, and found bar by bar beside a bar this
  // short it cost a fifth more at p = 3.)
  const auto careful = [=](Carried s, std::size_t from, std::size_t to) {
    return window_watch::by_span(p - 1, [&](const auto span) __attribute__((always_inline)) {
      for (std::size_t j = from; j < to; ++j) {
        out[j] = step(s, y[j], lead[j], trail[j], x[j], f);
        const State k = State::sums_of({x + j + 1, span}, span + 1);
        s = Carried{k.weight_sum, k.lead_sum, k.trail_sum};
      }
      return s;
    });
  };
  return window_watch::run<window_watch::Order::after>(sums, watch, p - 1, n, window_watch::Values{y}, plain,
                                                       careful);
}

}  // namespace

void run(State& state, std::span<const double> window, const Weights& w, std::span<double> out) {
  const double* x = window.data();
  if (w.period >= 3) {
    const Carried s = bars({state.weight_sum, state.lead_sum, state.trail_sum}, x, w, out.data(), out.size(),
                        state.watch);
    state.weight_sum = s.weight_sum;
    state.lead_sum = s.lead_sum;
    state.trail_sum = s.trail_sum;
    return;
  }
  // Periods 1 and 2 keep no running sum: nothing leaves a window.
  const double* y = x + (w.period - 1);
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
  return window_watch::read_check::check(state.watch, own_watch(),
                                         window_watch::read_check::any_nan(state.weight_sum, state.lead_sum, state.trail_sum),
                                         window_watch::read_check::Nan::stays, "state.watch");
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(
          state.watch, own_watch(),
          window_watch::read_check::any_nan(state.weight_sum, state.lead_sum, state.trail_sum),
          window_watch::read_check::Nan::stays)) {
    const State f = State::sums_of(real, period);
    state.weight_sum = f.weight_sum;
    state.lead_sum = f.lead_sum;
    state.trail_sum = f.trail_sum;
  }
}

}  // namespace orvik::indicators::trima
