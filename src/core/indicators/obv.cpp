#include "indicators/obv.hpp"

#include <span>
#include <vector>

#include "common.hpp"

namespace orvik::indicators::obv {

namespace {

using One = numeric::Lanes<1>;

// Steps every bar of `close`/`volume` into `s`, one output per bar. The step
// runs on a one-lane vector, where its selects are a mask and a blend: on
// plain doubles they branch, and rises and falls come at random.
void run(IndicatorState& s, std::span<const double> close, std::span<const double> volume, std::span<double> out) {
  One total = One::splat(s.obv), prev = One::splat(s.prev_close);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = step(total, prev, One::splat(close[i]), One::splat(volume[i]))[0];
  s.obv = total[0];
  s.prev_close = prev[0];
}

}  // namespace

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 0>&,
                                                                      indicator_types::OptionalOutputs) {
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), kMinData); !ok)
    return types::fail(ok.error());
  const auto& [close, volume] = inputs;
  indicator_types::Line out(close.size() - 1);
  indicator_types::Calculation<IndicatorState> result;
  result.state = {.obv = 0.0, .prev_close = close[0]};
  run(result.state, close.subspan(1), volume.subspan(1), out);
  result.outputs.push_back(std::move(out));
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  run(*this, inputs[0], inputs[1], out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::obv
