#include "indicators/dema.hpp"

#include <vector>

#include "common.hpp"

namespace orvik::indicators::dema {

using types::IndicatorError;

State State::init_state(std::span<const double> values, std::size_t tail, std::uint64_t n,
                        std::span<double> ema_out) {
  const ema::Multipliers m = ema::multipliers(n);
  const std::size_t len = values.size();
  const Aligned out = Aligned::last(ema_out, len);
  double ema1 = values[0];
  for (std::uint64_t i = 1; i < n; ++i) {
    ema1 = ema::smooth(ema1, m.second, values[i], m.first);
    out.put(i, ema1);
  }
  // The second stage starts from the first's value after bar n − 1; with no
  // bar left before the tail it has no warm-up.
  State s{ema1, ema1};
  if (tail >= len || len - tail - 1 < n) return s;
  for (std::size_t i = n; i < len - tail; ++i) {
    step(s.ema1, s.ema2, values[i], m.first, m.second);
    out.put(i, s.ema1);
  }
  return s;
}

void State::run(const ema::Multipliers& m, std::span<const double> x, std::span<double> dema_out,
                const Aligned& ema_out) {
  double e1 = ema1, e2 = ema2;
  for (std::size_t i = 0; i < x.size(); ++i) {
    dema_out[i] = step(e1, e2, x[i], m.first, m.second);
    ema_out.put(i, e1);
  }
  ema1 = e1;
  ema2 = e2;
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
  std::vector<double> dema(x.size() - first);
  std::vector<double> ema(indicator_types::selected(flags, 0) ? x.size() - p : 0);
  IndicatorState s{State::init_state(x, dema.size(), p, ema), ema::multipliers(p)};
  s.state.run(s.multipliers, x.subspan(first), dema, Aligned::last(ema, dema.size()));

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(dema));
  result.outputs.push_back(std::move(ema));
  result.state = s;
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  std::vector<double> dema(m);
  std::vector<double> ema(indicator_types::selected(flags, 0) ? m : 0);
  state.run(multipliers, inputs[0], dema, Aligned::last(ema, m));
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(dema));
  outputs.push_back(std::move(ema));
  return outputs;
}

}  // namespace orvik::indicators::dema
