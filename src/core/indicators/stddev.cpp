#include "indicators/stddev.hpp"

#include <cmath>

#include "common.hpp"
#include "fault.hpp"
#include "numeric/fma_target.hpp"
#include "indicators/window_series.hpp"

namespace orvik::indicators::stddev {

using types::IndicatorError;

State State::init_state(std::span<const double> values) {
  State s;
  for (const double x : values) {
    s.sum = s.sum + x;
    s.sum_sq = std::fma(x, x, s.sum_sq);
  }
  return s;
}

State State::init_rounded(std::span<const double> values, double zero) {
  State s{zero, zero};
  seed_rounded(s, values.size(), [&](std::uint64_t j) { return values[j]; });
  return s;
}

void run(State& state, std::span<const double> window, std::uint64_t period, double multiplier,
         std::span<double> deviation, std::span<double> mean) {
  // The sums, the stillness count, the pointers and the factors go by value,
  // as parameters (a closure's captures live in memory): through references
  // every output store might alias them, and the sums would make a round trip
  // through memory on every bar; the count goes back through `count` once the
  // bars are done. Whether the mean is written is decided once.
  // The sums run bar by bar; two bars' moments, roots and stores are then
  // taken as a pair of lanes, each lane rounded as the bar alone.
  const auto pass = []<bool Mean>(State s, stillness::Count& count, const double* newest, const double* oldest,
                                  double* dev, double* avg, const std::uint64_t p, const double f,
                                  const std::size_t bars) {
    stillness::Count still = count;
    using Two = numeric::Lanes<2>;
    const Two f2 = Two::splat(f);
    std::size_t i = 0;
    for (; i + 2 <= bars; i += 2) {
      const Moments<Two> m = two_bars(s, still, newest + i, oldest + i, p, f2);
      m.deviation.store(dev + i);
      if constexpr (Mean) m.mean.store(avg + i);
    }
    for (; i < bars; ++i) {
      const Moments<double> m = step(s, newest[i], oldest[i], f, still.next(newest[i], p));
      dev[i] = m.deviation;
      if constexpr (Mean) avg[i] = m.mean;
    }
    count = still;
    return s;
  };
  const double* const newest = window.data() + period;
  const double* const oldest = window.data();
  stillness::Count still = stillness::Count::of(window.first(period));
  // Compiled for the FMA instructions too and chosen at run time: on the
  // baseline level each std::fma is otherwise a call into the maths library.
  numeric::fma_target::dispatch([&] {
    window_refresh::stretches(
        deviation.size(),
        [&](std::size_t from, std::size_t to) {
          return from + window_refresh::next_suspect(newest + from, period, to - from);
        },
        [&](std::size_t from, std::size_t to) {
          if (mean.empty())
            state = pass.template operator()<false>(state, still, newest + from, oldest + from,
                                                     deviation.data() + from, nullptr, period, multiplier, to - from);
          else
            state = pass.template operator()<true>(state, still, newest + from, oldest + from,
                                                    deviation.data() + from, mean.data() + from, period, multiplier,
                                                    to - from);
        },
        [&](std::size_t i) {
          const Moments<double> m = step_or_refresh(state, newest + i, oldest + i, period, multiplier,
                                                    still.next(newest[i], period), State::init_state);
          deviation[i] = m.deviation;
          if (!mean.empty()) mean[i] = m.mean;
        });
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
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs = window_series::lines(x.size() - p, flags);

  const double multiplier = 1.0 / static_cast<double>(p);
  State state = State::init_state(x.first(p));
  run(state, x, p, multiplier, result.outputs[0], result.outputs[1]);
  result.state = IndicatorState::make(x, p, state, multiplier);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return window_series::stream(real, inputs, flags, [&](std::span<const double> window, indicator_types::Outputs& out) {
    run(state, window, period, multiplier, out[0], out[1]);
  });
}

std::optional<std::string> IndicatorState::validate() const { return window_series::check(real, period); }

}  // namespace orvik::indicators::stddev
