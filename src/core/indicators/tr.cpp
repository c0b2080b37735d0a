/*
 * Computes true ranges for a whole series, or for new bars that continue one. The only state is
 * the last close: the first calculation takes it from bar 0 and starts at bar 1, and each batch
 * measures its first bar against the close the previous call left.
 */
#include "indicators/tr.hpp"

#include <span>
#include <vector>

#include "common.hpp"

namespace orvik::indicators::tr {

namespace {

// out[i] = true range of bar i, whose previous close is `prev_close` for the
// first bar and close[i − 1] after it; returns the last close.
double run(const indicator_types::Inputs<3>& bars, double prev_close, std::span<double> out) {
  const auto& [high, low, close] = bars;
  true_ranges(high.data(), low.data(), close.data(), prev_close, out.size(), out.data());
  // An empty batch hands the carried close back unchanged.
  return out.empty() ? prev_close : close[out.size() - 1];
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs) {
  // Bar 0 has no previous close, so two bars are the least that give a value.
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), 2); !ok)
    return types::fail(ok.error());
  const std::size_t n = inputs[0].size();
  indicator_types::Line out(n - 1);
  indicator_types::Calculation<IndicatorState> result;
  // For closes 10 and 11 and a bar 1 of high 12, low 11, the output is 2 (12 − 10) and the state
  // keeps 11.
  result.state.prev_close = run(from_bar(inputs, 1), inputs[2][0], out);
  result.outputs.push_back(std::move(out));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // A refused batch returns before prev_close is touched.
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  prev_close = run(inputs, prev_close, out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::tr
