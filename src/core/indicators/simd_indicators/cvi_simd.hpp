#pragma once
// The Chaikin volatility lanes. A lane's state is its ring of averages,
// walked a pair of lanes at a time (ring_pass.hpp) with the one-series step
// (cvi::step), so every lane's values and ring, positions included, are bit
// for bit those of the one-series calculation. The average's fused
// multiply-add is an instruction on the x86-64-v3 level.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "indicators/cvi.hpp"
#include "indicators/ema.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"

namespace orvik::indicators::simd_indicators::cvi_simd {

using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// One option set's lane parameters.
struct Params {
  std::uint64_t period;
  ema::Multipliers multipliers;
};

// One pass over its run: taps 0 and 1 give each bar's high and low where
// `Range` is set, else its range and the rounding unit of its high.
template <bool Range, std::size_t G>
inline void advance(ring_pass::Rings<G>& rings, const ring_pass::Taps<G, 2>& taps,
                    const ring_pass::Lines<G, 1>& lines, const ring_pass::Pass<G>& alpha,
                    const ring_pass::Pass<G>& beta) {
  using T = ring_pass::Pass<G>;
  rings.walk(rings.newest(), taps, lines,
             [alpha, beta](T& e, const std::array<T, 2>& x, const T& old) -> ring_pass::Out<T, 1> {
               T r, unit;
               if constexpr (Range) {
                 r = cvi::range(x[0], x[1]);
                 unit = cvi::price_unit(x[0]);
               } else {
                 r = x[0];
                 unit = x[1];
               }
               const T v = cvi::step(e, r, old, unit, alpha, beta);
               return {e, {v}};
             });
}

// Over assets: every lane reads its own bars under the group's factors.
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<Ring, K> states, const ema::Multipliers& m) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  ring_pass::Scratch scratch;
  fma_chain::flattened([&] {
    ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
      using T = ring_pass::Pass<G>;
      ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return *states[j + g]; }, run, scratch);
      advance<true, G>(rings, {ring_pass::tap<G>(inputs, j, 0), ring_pass::tap<G>(inputs, j, 1)},
                          {ring_pass::line<G>(outputs, j, 0)}, splat<T>(m.first), splat<T>(m.second));
    });
  });
}

// Over option sets: the lanes stand at the same bar of one series, so each
// bar's range is taken once for the group; every lane keeps its own period,
// factors and ring.
template <std::size_t K>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<Ring, K> states, road_train::LaneParams<Params, K> params) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  const double* high = inputs[0][0].data();
  const double* low = inputs[0][1].data();
  std::vector<double> ranges(run), units(run);
  for (std::size_t t = 0; t < run; ++t) {
    ranges[t] = cvi::range(high[t], low[t]);
    units[t] = cvi::price_unit(high[t]);
  }
  ring_pass::Scratch scratch;
  fma_chain::flattened([&] {
    ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
      using T = ring_pass::Pass<G>;
      ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return *states[j + g]; }, run, scratch);
      const T alpha = ring_pass::gather<G>(j, [&](std::size_t l) { return params[l]->multipliers.first; });
      const T beta = ring_pass::gather<G>(j, [&](std::size_t l) { return params[l]->multipliers.second; });
      advance<false, G>(rings, {ring_pass::shared<G>(ranges.data()), ring_pass::shared<G>(units.data())},
                        {ring_pass::line<G>(outputs, j, 0)}, alpha, beta);
    });
  });
}

// What the shared frames use (ema_period_frames.hpp).
struct Frames {
  static constexpr std::size_t inputs = indicators::cvi::kInputs, outputs = 1;
  using IndicatorState = indicators::cvi::IndicatorState;
  using LaneState = Ring;
  using Params = cvi_simd::Params;
  static std::uint64_t min_length(const std::array<double, 1>& set) { return indicators::cvi::min_length(set); }
  // The seeding consumes bars 0 .. 2p − 2; the line covers the rest.
  static std::array<std::size_t, 1> lengths(std::size_t n, std::uint64_t p, indicator_types::OptionalOutputs) {
    return {n - (2 * p - 1)};
  }
  static Ring seed(const indicator_types::Inputs<inputs>& in, std::uint64_t p, const std::array<std::span<double>, 1>&) {
    return indicators::cvi::init_state(in[0], in[1], p);
  }
  template <std::size_t K>
  static void run_assets(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                         road_train::LaneStates<Ring, K> states, const ema::Multipliers& m) {
    cvi_simd::run_assets<K>(in, out, states, m);
  }
  template <std::size_t K>
  static void run_options(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                          road_train::LaneStates<Ring, K> states, road_train::LaneParams<Params, K> params) {
    cvi_simd::run_options<K>(in, out, states, params);
  }
};

}  // namespace orvik::indicators::simd_indicators::cvi_simd
