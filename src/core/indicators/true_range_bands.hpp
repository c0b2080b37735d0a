#pragma once
// What SuperTrend and the Keltner channel share around their bar steps: the
// option test of [period, step], and the line handling of a calculation whose
// lines all end with the last bar, some of them covering warm-up bars too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/atr.hpp"
#include "types.hpp"

namespace orvik::indicators::true_range_bands {

// [period, step] of a frame: a period of at least 1 (NaN fails it, its count
// of 0 leaving no bar to seed from) and a step above 0 (NaN fails it too: its
// bands would be NaN on every bar).
constexpr bool valid_options(const std::array<double, 2>& options) {
  return common::valid_period(options[0]) && options[1] > 0.0;
}

// The period count of a one-series call, after its checks in their order:
// both options (InvalidOptions), then fewer than p + 1 highs (NotEnoughData),
// then unequal series (InvalidInputs).
inline types::Result<std::uint64_t> checked_period(const indicator_types::Inputs<3>& inputs,
                                                   const std::array<double, 2>& options) {
  if (!(options[1] > 0.0)) return types::fail(types::IndicatorError::InvalidOptions);
  return atr::checked_period(inputs, options[0]);
}

// Lines allocated at their final lengths (0: not selected).
template <std::size_t O>
indicator_types::Outputs allocate(const std::array<std::size_t, O>& lengths) {
  indicator_types::Outputs lines(O);
  for (std::size_t k = 0; k < O; ++k) lines[k].resize(lengths[k]);
  return lines;
}

// The lengths of a streaming call over m bars: M main lines, then one
// optional line per flag, each with one value per bar.
template <std::size_t M, std::size_t O>
std::array<std::size_t, O> streamed(std::size_t m, indicator_types::OptionalOutputs flags) {
  std::array<std::size_t, O> lengths{};
  for (std::size_t k = 0; k < O; ++k) lengths[k] = k < M || indicator_types::selected(flags, k - M) ? m : 0;
  return lengths;
}

// The last `bars` cells of every line (an unselected line stays empty): the
// cells of the bars after the warm-up, whatever the line covers before them.
template <std::size_t O>
std::array<std::span<double>, O> tails(indicator_types::Outputs& lines, std::size_t bars) {
  std::array<std::span<double>, O> views;
  for (std::size_t k = 0; k < O; ++k)
    views[k] = lines[k].empty() ? std::span<double>() : std::span<double>(lines[k]).last(bars);
  return views;
}

// Runs `step(high, low, close) -> std::array<double, O>` over as many bars as
// line 0 has cells, value k of bar i going to out[k][i] where out[k] is not
// empty.
template <std::size_t O, class Step>
void each_bar(const indicator_types::Inputs<3>& bars, const std::array<std::span<double>, O>& out, Step&& step) {
  const auto& [high, low, close] = bars;
  for (std::size_t i = 0; i < out[0].size(); ++i) {
    const std::array<double, O> v = step(high[i], low[i], close[i]);
    for (std::size_t k = 0; k < O; ++k)
      if (!out[k].empty()) out[k][i] = v[k];
  }
}

// The one-series calculation: its checks in order, the lines at their final
// lengths(p, n, flags), then `run(p, lines)`, which seeds the state over bars
// 0 .. p − 1 (writing the warm-up heads of the lines that cover those bars),
// runs the bar step from bar p into the lines' tails and returns the state.
template <class IS, class Lengths, class Run>
types::Result<indicator_types::Calculation<IS>> calculate(const indicator_types::Inputs<3>& inputs,
                                                          const std::array<double, 2>& options,
                                                          indicator_types::OptionalOutputs flags, Lengths&& lengths,
                                                          Run&& run) {
  const auto checked = checked_period(inputs, options);
  if (!checked) return types::fail(checked.error());
  indicator_types::Calculation<IS> result;
  result.outputs = allocate(lengths(*checked, inputs[0].size(), flags));
  result.state = run(*checked, result.outputs);
  return result;
}

// The streaming step of a state: `cycle(bars, lines)` runs the bar step over
// the new bars into M main lines and the selected optional ones, one value per
// bar each. An empty or unequal batch is refused before the state changes.
template <std::size_t M, std::size_t O, class Cycle>
types::Result<indicator_types::Outputs> advance(const indicator_types::Inputs<3>& inputs,
                                                indicator_types::OptionalOutputs flags, Cycle&& cycle) {
  if (auto ok = indicator_types::check_batch<3>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs outputs = allocate(streamed<M, O>(m, flags));
  cycle(inputs, tails<O>(outputs, m));
  return outputs;
}

}  // namespace orvik::indicators::true_range_bands
