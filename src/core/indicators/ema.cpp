#include "indicators/ema.hpp"

#include <vector>

#include "common.hpp"

namespace orvik::indicators::ema {

using types::IndicatorError;

double warm_up(std::span<const double> x, std::uint64_t n, const Multipliers& m) {
  return warm_up_of<double>(n, m.second, m.first, [&](std::uint64_t t) { return x[t]; });
}

double smooth_series(double e, double carry, double weight, std::span<const double> x, std::span<double> out) {
  for (std::size_t t = 0; t < x.size(); ++t) out[t] = e = smooth(e, carry, x[t], weight);
  return e;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period refuses NaN too, which would otherwise count as 0 and give
  // a factor of 2: a diverging series reported as a result.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(p, 1)) return types::fail(IndicatorError::NotEnoughData);

  const Multipliers m = multipliers(p);
  indicator_types::Line out(x.size() - p);
  indicator_types::Calculation<IndicatorState> result;
  // The state is set before the push_back: a value live across that call
  // is kept in memory, and the inlined loops would carry the average
  // through a store and a load every bar.
  result.state = {m, smooth_series(warm_up(x, p, m), m.second, m.first, x.subspan(p), out)};
  result.outputs.push_back(std::move(out));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  ema = smooth_series(ema, multipliers.second, multipliers.first, inputs[0], out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::ema
