/*
 * Computes the running total for a whole series or for bars that continue one. Both entry points
 * share one single-lane walk and differ in the state and first bar they hand it; the walk stores
 * the state back after its last bar, so a later batch resumes there.
 */
#include "indicators/wad.hpp"

#include <span>
#include <vector>

#include "common.hpp"

namespace orvik::indicators::wad {

namespace {

// Steps bars [from, n) into `s`, one output per bar.
indicator_types::Line run(IndicatorState& s, const indicator_types::Inputs<3>& bars, std::size_t from) {
  const auto& [high, low, close] = bars;
  indicator_types::Line out(high.size() - from);
  walk<1>({Track{high.data(), low.data(), close.data(), out.data(), &s}}, from, high.size());
  return out;
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs) {
  // Has to precede the read of close 0 and the unsigned n − 1 in `run`, which would wrap on an
  // empty series.
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), kMinData); !ok)
    return types::fail(ok.error());
  indicator_types::Calculation<IndicatorState> result;
  result.state = {.prev_close = inputs[2][0], .wad = 0.0};
  // Closes 10, 12, 11 with bar 1's low 9 and bar 2's high 13 add 3, then −2: outputs 3, 1.
  result.outputs.push_back(run(result.state, inputs, 1));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs outputs;
  // Starts at bar 0, since `prev_close` already holds the bar before it: n bars give n values.
  outputs.push_back(run(*this, inputs, 0));
  return outputs;
}

}  // namespace orvik::indicators::wad
