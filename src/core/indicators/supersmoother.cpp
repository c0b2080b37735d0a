/*
 * Turns a period into filter weights and runs the header's step over a series. The two feedback
 * values and the last input are carried in the state, so a series may be split across calls and
 * continue where it stopped. The first calculation and later batches both go through the shared
 * filter_calculation templates.
 */
#include "indicators/supersmoother.hpp"

#include <cmath>

#include "indicators/filter_calculation.hpp"

namespace orvik::indicators::supersmoother {

Multipliers multipliers(std::uint64_t n) {
  const double u = 3.141592653589793 / static_cast<double>(n);
  const double e = std::exp(-1.414 * u);
  const double k = std::cos(1.414 * u);
  const double d = std::exp(u * -2.828);
  const double c2 = k * (e + e);
  // Before rounding the three weights sum to 1, so a constant input settles at its own level: n =
  // 10 gives about 1.158, −0.411 and 0.253. An n of 0 would give NaN.
  return {c2, -d, (1.0 - c2) + d};
}

// The loops work on a local copy: stores to `out` may alias the members, so
// stepping the members would send every bar's value through memory.
void State::run(std::span<const double> x, const Multipliers& m, std::span<double> out) {
  const auto [c2, c3, c1] = m;
  const double h = input_weight(m);
  State s = *this;
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = s.update(x[i], c2, c3, h);
  *this = s;
}

void State::warm_up(std::span<const double> x, const Multipliers& m) {
  const auto [c2, c3, c1] = m;
  const double h = input_weight(m);
  State s = *this;
  // The value is dropped, but the state ends as run would leave it.
  for (const double v : x) s.update(v, c2, c3, h);
  *this = s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  return filter_calculation::indicator<IndicatorState, multipliers>(inputs, options);
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  return filter_calculation::batch(*this, inputs);
}

}  // namespace orvik::indicators::supersmoother
