/*
 * Computes the accumulation/distribution line in one shared loop, run. A fresh calculation starts
 * it from 0.0 and a streaming step from the saved total, so feeding bars in pieces gives the same
 * line as feeding them at once.
 */
#include "indicators/ad.hpp"

#include <span>
#include <vector>

#include "common.hpp"

namespace orvik::indicators::ad {

namespace {

// out[i] = the line after bar i, starting from `ad`; returns the last value.
double run(const indicator_types::Inputs<4>& bars, double ad, std::span<double> out) {
  const auto& [high, low, close, volume] = bars;
  // The length of out sets the bar count, so every series needs at least that many values. High
  // 12, low 8, close 11 and volume 100 give a multiplier of 2 / 4, adding 50.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = ad = accumulate(ad, high[i], low[i], close[i], volume[i]);
  return ad;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs) {
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_data()); !ok)
    return types::fail(ok.error());
  // The cells start uninitialised; run writes every one.
  indicator_types::Line out(inputs[0].size());
  indicator_types::Calculation<IndicatorState> result;
  result.state.ad = run(inputs, 0.0, out);
  result.outputs.push_back(std::move(out));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  // Must precede any change to ad, so a rejected batch leaves the total as it was.
  if (auto ok = indicator_types::check_batch<4>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  ad = run(inputs, ad, out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::ad
