#include "indicators/highpass.hpp"

#include <cmath>

#include "indicators/filter_calculation.hpp"

namespace orvik::indicators::highpass {

namespace {

// Sine and cosine of one angle from one combined call.
void sine_cosine(double x, double* s, double* c) {
#if defined(__APPLE__)
  __sincos(x, s, c);
#else
  ::sincos(x, s, c);
#endif
}

}  // namespace

Multipliers multipliers(std::uint64_t n) {
  const double theta = 6.283185307179586 / static_cast<double>(n);
  double s = 0.0, c = 0.0;
  sine_cosine(theta, &s, &c);
  const double a1 = (1.0 - s) / c;
  return {a1, (1.0 + a1) * 0.5};
}

// The loops work on a local copy: stores to `out` may alias the members, so
// stepping the members would send every bar's value through memory.
void State::run(std::span<const double> x, const Multipliers& multipliers, std::span<double> out) {
  const Multipliers m = multipliers;
  State s = *this;
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = s.update(x[i], m);
  *this = s;
}

void State::warm_up(std::span<const double> x, const Multipliers& m) {
  State s = *this;
  for (const double v : x) s.update(v, m);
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

}  // namespace orvik::indicators::highpass
