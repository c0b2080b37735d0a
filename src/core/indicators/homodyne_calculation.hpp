#pragma once
// The one-series calculation and streaming of the indicators whose state
// embeds the homodyne discriminator and writes L lines per bar (adaptivemsw,
// instantaneoustrendline): `Required` lines always, each later line k where
// flag k − Required selects it. The warm-up takes hd::kWarmUp + 1 bars, its
// last one giving every line's first cell.
#include <array>
#include <cstddef>
#include <span>

#include "indicator_types.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "types.hpp"

namespace orvik::indicators::homodyne_calculation {

namespace hd = homodynediscriminator;

template <std::size_t L>
using Lines = std::array<std::span<double>, L>;

// The L lines of `length` cells, an unselected optional one empty.
template <std::size_t L, std::size_t Required>
indicator_types::Outputs allocate(std::size_t length, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(L);
  for (std::size_t k = 0; k < L; ++k)
    if (k < Required || indicator_types::selected(flags, k - Required)) out[k].resize(length);
  return out;
}

template <std::size_t L>
Lines<L> lines_of(indicator_types::Outputs& out) {
  Lines<L> lines;
  for (std::size_t k = 0; k < L; ++k) lines[k] = out[k];
  return lines;
}

// IndicatorState IS holds `state`, whose State::init_state(prices, lines)
// warms up and writes cell 0; cycle(prices, state, lines) writes a cell a bar.
template <class IS, std::size_t L, std::size_t Required, auto cycle>
types::Result<indicator_types::Calculation<IS>> indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags) {
  constexpr std::size_t kWarmUp = hd::kWarmUp + 1;
  const std::span<const double> x = inputs[0];
  if (x.size() < kWarmUp) return types::fail(types::IndicatorError::NotEnoughData);
  indicator_types::Calculation<IS> result;
  result.outputs = allocate<L, Required>(x.size() - hd::kWarmUp, flags);
  const Lines<L> lines = lines_of<L>(result.outputs);
  result.state.state = decltype(IS::state)::init_state(x, lines);
  Lines<L> rest;
  for (std::size_t k = 0; k < L; ++k) rest[k] = lines[k].empty() ? lines[k] : lines[k].subspan(1);
  cycle(x.subspan(kWarmUp), result.state.state, rest);
  return result;
}

template <class IS, std::size_t L, std::size_t Required, auto cycle>
types::Result<indicator_types::Outputs> batch(IS& self, const indicator_types::Inputs<1>& inputs,
                                              indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs out = allocate<L, Required>(inputs[0].size(), flags);
  cycle(inputs[0], self.state, lines_of<L>(out));
  return out;
}

}  // namespace orvik::indicators::homodyne_calculation
