/*
 * Computes the double exponential moving average of a series and continues it when new bars
 * arrive. `indicator` checks its arguments, lets `init_state` advance both stages up to the bar
 * before the first output, then gives the remaining bars to `run`. `batch_indicator` calls `run`
 * on the stored state, so both routes go through the same `step`.
 */
#include "indicators/dema.hpp"

#include <vector>

#include "common.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::dema {

using types::IndicatorError;

State State::init_state(std::span<const double> values, std::size_t tail, std::uint64_t n,
                        std::span<double> ema_out) {
  const ema::Multipliers m = ema::multipliers(n);
  const std::size_t len = values.size();
  const Aligned out = Aligned::last(ema_out, len);
  double ema1 = values[0];
  // Bar 0 is the seed itself, so smoothing begins at bar 1; with n = 1 the loop does nothing.
  for (std::uint64_t i = 1; i < n; ++i) {
    ema1 = ema::smooth(ema1, m.second, values[i], m.first);
    out.put(i, ema1);
  }
  // The second stage starts from the first's value after bar n − 1; with no
  // bar left before the tail it has no warm-up.
  State s{ema1, ema1};
  // The test on `tail` has to come first: a tail as long as the series, as with a period of 1,
  // would make the unsigned subtraction wrap.
  if (tail >= len || len - tail - 1 < n) return s;
  for (std::size_t i = n; i < len - tail; ++i) {
    step(s.ema1, s.ema2, values[i], m.first, m.second);
    out.put(i, s.ema1);
  }
  return s;
}

void State::run(const ema::Multipliers& m, std::span<const double> x, std::span<double> dema_out,
                const Aligned& ema_out) {
  // The stages are the body's own locals, kept in registers.
  numeric::fma_chain::flattened([&] {
    double e1 = ema1, e2 = ema2;
    for (std::size_t i = 0; i < x.size(); ++i) {
      dema_out[i] = step(e1, e2, x[i], m.first, m.second);
      ema_out.put(i, e1);
    }
    ema1 = e1;
    ema2 = e2;
  });
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period refuses NaN too, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_length(p)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t first = 2 * p - 2;  // the first bar with a DEMA value
  indicator_types::Calculation<IndicatorState> result;
  result.outputs = stack_lines<1>(x.size() - first, {x.size() - p}, flags);
  const std::size_t cells = result.outputs[0].size();
  // With p = 3 and 10 bars, `first` is 4 and `cells` is 6: the second stage is seeded after bar 2,
  // bar 3 is its warm-up, and `run` takes over at bar 4. Both calls write the same optional line,
  // `run` filling its last `cells` entries.
  IndicatorState s{State::init_state(x, cells, p, result.outputs[1]), ema::multipliers(p)};
  s.state.run(s.multipliers, x.subspan(first), result.outputs[0], aligned<1>(result.outputs, cells)[0]);
  result.state = s;
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return stream<1>(inputs, flags, [&](std::span<const double> x, std::span<double> out, const std::array<Aligned, 1>& a) {
    state.run(multipliers, x, out, a[0]);
  });
}

}  // namespace orvik::indicators::dema
