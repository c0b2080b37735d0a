#pragma once
// The Chaikin volatility lanes. A lane's state is its ring of averages,
// advanced in place pass by pass (ring_pass.hpp) with the one-series step
// (cvi::step), so every lane's values and ring, positions included, are bit
// for bit those of the one-series calculation.
#include <cstddef>
#include <vector>

#include "indicators/cvi.hpp"
#include "indicators/ema.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"

namespace orvik::indicators::simd_indicators::cvi_simd {

using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// One option set's lane parameters.
struct Params {
  std::uint64_t period;
  ema::Multipliers multipliers;
};

// A pass of lanes over `run` bars; `range(t)` gives bar t's floored ranges.
template <std::size_t G, class Range>
inline void advance(ring_pass::Rings<G>& rings, const ring_pass::Line<G>& out, std::size_t run,
                    const ring_pass::Pass<G>& alpha, const ring_pass::Pass<G>& beta, Range&& range) {
  ring_pass::Pass<G> e = rings.newest();
  for (std::size_t t = 0; t < run; ++t) {
    out.put(t, cvi::step(e, range(t), rings.oldest(), alpha, beta));
    rings.push(e);
  }
}

// Over assets: every lane reads its own bars under the group's factors.
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<Ring, K> states, const ema::Multipliers& m) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    const auto high = ring_pass::series<G>(inputs, j, 0), low = ring_pass::series<G>(inputs, j, 1);
    ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return *states[j + g]; });
    advance<G>(rings, ring_pass::line<G>(outputs, j, 0), run, splat<T>(m.first), splat<T>(m.second),
               [&](std::size_t t) { return cvi::range(high[t], low[t]); });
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
  std::vector<double> ranges(run);
  for (std::size_t t = 0; t < run; ++t) ranges[t] = cvi::range(high[t], low[t]);
  ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return *states[j + g]; });
    const T alpha = ring_pass::gather<G>(j, [&](std::size_t l) { return params[l]->multipliers.first; });
    const T beta = ring_pass::gather<G>(j, [&](std::size_t l) { return params[l]->multipliers.second; });
    advance<G>(rings, ring_pass::line<G>(outputs, j, 0), run, alpha, beta,
               [&](std::size_t t) { return splat<T>(ranges[t]); });
  });
}

}  // namespace orvik::indicators::simd_indicators::cvi_simd
