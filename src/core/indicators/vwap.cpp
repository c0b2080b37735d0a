/*
 * Both entry points send their bars through one loop over two running sums. A calculation starts
 * from a default state, both sums zero, and hands back the advanced one; a batch carries on from
 * the state it is called on.
 */
#include "indicators/vwap.hpp"

#include <span>
#include <vector>

#include "common.hpp"

namespace orvik::indicators::vwap {

namespace {

// Steps every bar into `s`; `typical` is empty when the typical price is
// not asked for.
indicator_types::Outputs run(IndicatorState& s, const indicator_types::Inputs<4>& bars,
                             indicator_types::OptionalOutputs flags) {
  const auto& [high, low, close, volume] = bars;
  // The length comes from `high` alone and indexes all four series, so callers must pass equal
  // lengths.
  const std::size_t n = high.size();
  indicator_types::Line out(n), typical(indicator_types::selected(flags, 0) ? n : 0);
  double pv = s.pv_sum, vol = s.vol_sum;
  if (typical.empty()) {
    // Typical prices 10 and 13 with volumes 2 and 1 give 20 / 2 = 10, then 33 / 3 = 11.
    for (std::size_t i = 0; i < n; ++i) out[i] = step(pv, vol, typical_price(high[i], low[i], close[i]), volume[i]);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      typical[i] = typical_price(high[i], low[i], close[i]);
      out[i] = step(pv, vol, typical[i], volume[i]);
    }
  }
  // Without this store the next batch would resume from the old sums.
  s.pv_sum = pv;
  s.vol_sum = vol;
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  // Pushed even when empty, so the output count stays two.
  outputs.push_back(std::move(typical));
  return outputs;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs flags) {
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), kMinData); !ok)
    return types::fail(ok.error());
  indicator_types::Calculation<IndicatorState> result;
  result.outputs = run(result.state, inputs, flags);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  // Checked before the run, so a refused batch leaves the sums untouched.
  if (auto ok = indicator_types::check_batch<4>(inputs); !ok) return types::fail(ok.error());
  return run(*this, inputs, flags);
}

}  // namespace orvik::indicators::vwap
