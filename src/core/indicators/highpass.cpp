#include "indicators/highpass.hpp"

#include <cmath>
#include <vector>

#include "common.hpp"

namespace orvik::indicators::highpass {

using types::IndicatorError;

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
  // A NaN period would count as 0 and give NaN coefficients: every value NaN,
  // reported as a result. It is refused like any period below 1.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t n = common::to_count(options[0]);
  const Multipliers m = multipliers(n);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(n, 1)) return types::fail(IndicatorError::NotEnoughData);

  State s;
  s.warm_up(x.first(n), m);
  std::vector<double> out(x.size() - n);
  s.run(x.subspan(n), m, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = {m, s};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  std::vector<double> out(inputs[0].size());
  state.run(inputs[0], multipliers, out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::highpass
