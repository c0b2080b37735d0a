/*
 * Turns a price series into rolling population deviations, with the window means as a second
 * output. One sliding walk serves both entry points: the batch call seeds two sums and a watch
 * from the first `period` values, walks the rest and keeps the last window with the sums as state;
 * the streaming call walks on from that state. Saved states are checked against, or completed
 * from, the window they carry.
 */
#include "indicators/stddev.hpp"

#include <cmath>

#include "common.hpp"
#include "fault.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/window_series.hpp"

namespace orvik::indicators::stddev {

using types::IndicatorError;

State State::init_state(std::span<const double> values) {
  State s = fused_sums(values);
  s.watch = watch_of(values);
  return s;
}

window_watch::Watch State::watch_of(std::span<const double> values) {
  // Magnitudes go in, so a large negative value weighs as much as a large positive one.
  return window_watch::seeded(values.size(), [&](std::int64_t k) { return std::fabs(values[k]); });
}

State State::init_rounded(std::span<const double> values, double zero) {
  State s = rounded_sums(values, zero);
  s.watch = watch_of(values);
  return s;
}

void run(State& state, std::span<const double> window, std::uint64_t period, double multiplier,
         std::span<double> deviation, std::span<double> mean) {
  // The lines' pointers go by value: through references every output store
  // might alias them. Whether the mean is written is decided once.
  double* const dev = deviation.data();
  double* const avg = mean.data();
  // Sums taken afresh mid-walk fuse each square, as init_state does, even if `state` was seeded by
  // init_rounded.
  const auto seed = [](const auto& first, std::uint64_t count) { return fused_sums_over(first, count); };
  const auto lines = [&]<bool Mean>() {
    walk(
        state, window, period, multiplier, seed,
        [dev, avg](std::size_t i, const Moments<numeric::Lanes<2>>& m) {
          m.deviation.store(dev + i);
          if constexpr (Mean) m.mean.store(avg + i);
          else (void)avg;
        },
        [dev, avg](std::size_t i, const Moments<double>& m) {
          dev[i] = m.deviation;
          if constexpr (Mean) avg[i] = m.mean;
          else (void)avg;
        });
  };
  // Flattened (fma_chain), its steps inlined.
  numeric::fma_chain::flattened([&] {
    if (mean.empty()) lines.template operator()<false>();
    else lines.template operator()<true>();
  });
}

IndicatorState IndicatorState::make(std::span<const double> series, std::uint64_t period, const State& state,
                                    double multiplier) {
  ORVIK_ASSERT(series.size() >= period, "standard deviation state built from fewer values than its period");
  IndicatorState s;
  s.real = window_series::last(series, period);
  s.state = state;
  s.period = period;
  s.multiplier = multiplier;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period also turns NaN away, which would count as period 0 and an
  // infinite multiplier.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  // The seed window gives no output of its own, so one more value is needed; saturating keeps a
  // huge period from wrapping to 0 and passing.
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = window_series::lines(x.size() - p, flags);

  const double multiplier = 1.0 / static_cast<double>(p);
  State state = State::init_state(x.first(p));
  // With p = 3 and 1, 2, 3, 4 the seed sums are 6 and 14; the bar of 4 makes them 9 and 29, so the
  // mean is 3, the variance 29/3 - 9 = 0.667 and the deviation about 0.816. This must come before
  // make, which copies the advanced sums.
  run(state, x, p, multiplier, result.outputs[0], result.outputs[1]);
  result.state = IndicatorState::make(x, p, state, multiplier);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return window_series::stream(real, inputs, flags, [&](std::span<const double> window, indicator_types::Outputs& out) {
    // Bars start at window[period], so the window has to lead with the kept values; `state`
    // advances in place for the next call.
    run(state, window, period, multiplier, out[0], out[1]);
  });
}

std::optional<std::string> IndicatorState::validate() const {
  if (auto bad = window_series::check(real, period)) return bad;
  // A NaN in the sums outlives its bar, since each slide adds to the old sum, so the window alone
  // cannot show it.
  return window_watch::read_check::check(state.watch, State::watch_of(real),
                                         window_watch::read_check::any_nan(state.sum, state.sum_sq),
                                         window_watch::read_check::Nan::stays, "state.watch");
}

void IndicatorState::json_complete() {
  if (window_watch::read_check::complete(state.watch, State::watch_of(real),
                                         window_watch::read_check::any_nan(state.sum, state.sum_sq),
                                         window_watch::read_check::Nan::stays)) {
    const State f = State::fused_sums(real);
    // Field by field, because fused_sums returns an unset watch that a whole assignment would put
    // over the state's own.
    state.sum = f.sum;
    state.sum_sq = f.sum_sq;
  }
}

}  // namespace orvik::indicators::stddev
