#pragma once
// Lane kernel and frame pieces of the detrended price oscillator. A lane's
// state is its running window sum; its window opens `period` values before
// the run, so the leaving value and the lagged value (`dpo_period` back,
// never more than `period`) are both inside it. A group of K lanes is
// advanced one 128-bit pair at a time over the whole run (see sma_simd.hpp);
// every lane performs the one-series step, so its values and final sum are
// those of the one-series calculation bit for bit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/dpo.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::dpo_simd {

// One period's constants, computed once per call.
struct Params {
  std::uint64_t period;
  std::uint64_t dpo_period;
  double multiplier;  // 1.0 / period

  static Params of(std::uint64_t period) { return {period, dpo::lag(period), 1.0 / static_cast<double>(period)}; }
};

// Line 0 (dpo) of every lane decides the run; line 1 (sma) is empty when not selected.
template <std::size_t K, class ParamsOf>
void advance(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<double, K> states, ParamsOf&& params_of) {
  constexpr std::size_t W = std::min<std::size_t>(K, 2);
  const std::size_t run = outputs[0][0].size();
  const bool with_sma = !outputs[0][1].empty();
  for (std::size_t first = 0; first < K; first += W) {
    std::array<const double*, W> leaving, entering, lagged;
    std::array<double*, W> out, sma;
    Lanes<W> sum = Lanes<W>::zero(), multiplier = Lanes<W>::zero();
    for (std::size_t l = 0; l < W; ++l) {
      const Params& p = params_of(first + l);
      leaving[l] = inputs[first + l][0].data();
      entering[l] = leaving[l] + p.period;
      lagged[l] = leaving[l] + (p.period - p.dpo_period);
      out[l] = outputs[first + l][0].data();
      sma[l] = outputs[first + l][1].data();
      sum.set(l, *states[first + l]);
      multiplier.set(l, p.multiplier);
    }
    for (std::size_t t = 0; t < run; ++t) {
      Lanes<W> average;
      const Lanes<W> d = dpo::step(sum, Lanes<W>::gather([&](std::size_t l) { return entering[l][t]; }),
                                   Lanes<W>::gather([&](std::size_t l) { return leaving[l][t]; }),
                                   Lanes<W>::gather([&](std::size_t l) { return lagged[l][t]; }), multiplier, average);
      for (std::size_t l = 0; l < W; ++l) out[l][t] = d[l];
      if (with_sma)
        for (std::size_t l = 0; l < W; ++l) sma[l][t] = average[l];
    }
    for (std::size_t l = 0; l < W; ++l) *states[first + l] = sum[l];
  }
}

// What the two frames share once a lane's Params are known.
struct Lane {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = double;  // the running window sum
  using IndicatorState = dpo::IndicatorState;

  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t cells = length - p.period;
    return {.warm_up = p.period,
            .lookback = p.period,
            .lengths = {cells, indicator_types::selected(flags, 0) ? cells : 0}};
  }

  static double seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return sma::seed_sum(in[0], p.period);
  }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, double&& sum) {
    return IndicatorState::make(in[0], p.period, p.dpo_period, sum, p.multiplier);
  }
};

}  // namespace orvik::indicators::simd_indicators::dpo_simd
