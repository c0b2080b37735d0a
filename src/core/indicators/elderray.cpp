/*
 * Measures each bar's high and low against an exponential average of the close, over a whole
 * series or continuing a saved state. The one-series call warms the average on the leading closes
 * and runs the bars after them; the batch call resumes from the average the last run left. Both go
 * through run, whose return value becomes the state's average.
 */
#include "indicators/elderray.hpp"

#include <vector>

#include "common.hpp"

namespace orvik::indicators::elderray {

using types::IndicatorError;

double run(double e, const ema::Multipliers& m, std::span<const double> high, std::span<const double> low,
           std::span<const double> close, const Lines& out) {
  const std::size_t bars = out.bull.size();
  // The optional line is tested once, outside the loops. Both loops make the same step call, so
  // selecting the average cannot change bull or bear.
  if (out.ema.empty()) {
    for (std::size_t t = 0; t < bars; ++t) {
      const auto v = step(e, high[t], low[t], close[t], m.first, m.second);
      out.bull[t] = v[0];
      out.bear[t] = v[1];
    }
  } else {
    for (std::size_t t = 0; t < bars; ++t) {
      const auto v = step(e, high[t], low[t], close[t], m.first, m.second);
      out.bull[t] = v[0];
      out.bear[t] = v[1];
      out.ema[t] = v[2];
    }
  }
  return e;
}

namespace {

indicator_types::Outputs lines(std::size_t n, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(3);
  out[0].resize(n);
  out[1].resize(n);
  // An unselected line stays an empty vector at index 2, so there are three entries either way.
  if (indicator_types::selected(flags, 0)) out[2].resize(n);
  return out;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // valid_period refuses NaN too, which would otherwise count as 0 and give
  // the factors (2, −1): an average that diverges, reported as a result.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), common::sat_add(p, 1)); !ok)
    return types::fail(ok.error());

  const ema::Multipliers m = ema::multipliers(p);
  const std::size_t n = inputs[0].size();
  indicator_types::Calculation<IndicatorState> result;
  // With p = 3 and 5 bars, closes 0 to 2 give the starting average and bars 3 and 4 fill the 2
  // cells.
  result.outputs = lines(n - p, flags);
  const double e = run(ema::warm_up(inputs[2], p, m), m, inputs[0].subspan(p), inputs[1].subspan(p),
                       inputs[2].subspan(p), {result.outputs[0], result.outputs[1], result.outputs[2]});
  result.state = {m, e};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs out = lines(inputs[0].size(), flags);
  // Reached only once the check has passed, so a refused batch leaves the saved average unchanged.
  ema = run(ema, multipliers, inputs[0], inputs[1], inputs[2], {out[0], out[1], out[2]});
  return out;
}

}  // namespace orvik::indicators::elderray
