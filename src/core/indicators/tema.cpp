/*
 * Computes TEMA by seeding three chained exponential stages over the first 3p − 3 bars, then
 * running them over the rest, one value per bar. The period and length checks come first, because
 * the line sizes and the seeding rely on them. Later batches go through the same run and pick up
 * the stage values the previous call stored.
 */
#include "indicators/tema.hpp"

#include <vector>

#include "common.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::tema {

using types::IndicatorError;

State State::init_state(std::span<const double> values, std::uint64_t n, std::size_t tail, OptionalLines outputs) {
  const std::size_t len = values.size();
  // For n = 5 this is bar 8: the DEMA seeding is told to leave out the last len − 8 values, so it
  // covers bars 0 to 7.
  const std::size_t bar = 2 * n - 2;  // the first bar with a DEMA value
  State s{dema::State::init_state(values, len - bar, n, outputs.second), 0.0};
  const ema::Multipliers m = ema::multipliers(n);
  const dema::Aligned dema_out = dema::Aligned::last(outputs.first, len);
  const dema::Aligned ema_out = dema::Aligned::last(outputs.second, len);

  double& e1 = s.dema_state.ema1;
  double& e2 = s.dema_state.ema2;
  dema_out.put(bar, dema::step(e1, e2, values[bar], m.first, m.second));
  ema_out.put(bar, e1);
  // Must follow the step above, which moves e2 on to this bar; taken earlier, the third stage
  // would start from the previous bar's value.
  s.ema3 = e2;
  // With 20 values and n = 5 the tail is 8, so this covers bars 9 to 11. The first test keeps len
  // − tail from wrapping when the tail exceeds the length. The TEMA value is ignored while the
  // third stage warms up.
  for (std::size_t i = bar + 1; tail < len && i < len - tail; ++i) {
    double d = 0.0;
    step(e1, e2, s.ema3, values[i], m.first, m.second, d);
    dema_out.put(i, d);
    ema_out.put(i, e1);
  }
  return s;
}

void State::run(const ema::Multipliers& m, std::span<const double> x, std::span<double> tema_out,
                const dema::Aligned& dema_out, const dema::Aligned& ema_out) {
  // The stages are the body's own locals, kept in registers.
  numeric::fma_chain::flattened([&] {
    double e1 = dema_state.ema1, e2 = dema_state.ema2, e3 = ema3;
    for (std::size_t i = 0; i < x.size(); ++i) {
      double d = 0.0;
      tema_out[i] = step(e1, e2, e3, x[i], m.first, m.second, d);
      dema_out.put(i, d);
      ema_out.put(i, e1);
    }
    // Written back once after the loop; an empty x leaves the state as it was.
    dema_state = {e1, e2};
    ema3 = e3;
  });
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period refuses NaN too, which would otherwise count as 0.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  // min_length saturates instead of wrapping, so a huge period is refused here and the products
  // below cannot overflow.
  if (x.size() < min_length(p)) return types::fail(IndicatorError::NotEnoughData);

  const std::size_t first = 3 * p - 3;  // the first bar with a TEMA value
  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& out = result.outputs;
  out = dema::stack_lines<2>(x.size() - first, {x.size() - (2 * p - 2), x.size() - p}, flags);
  IndicatorState s{State::init_state(x, p, out[0].size(), {out[1], out[2]}), ema::multipliers(p)};
  // With 20 values and p = 5, the seeding wrote the DEMA values of bars 8 to 11, and the run fills
  // the remaining 8 cells, level with the 8 TEMA values.
  const auto a = dema::aligned<2>(out, out[0].size());
  s.state.run(s.multipliers, x.subspan(first), out[0], a[0], a[1]);
  result.state = s;
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return dema::stream<2>(inputs, flags,
                         [&](std::span<const double> x, std::span<double> out, const std::array<dema::Aligned, 2>& a) {
                           state.run(multipliers, x, out, a[0], a[1]);
                         });
}

}  // namespace orvik::indicators::tema
