#pragma once
// The mass index lanes. A lane's state (its ring of ratios, its running sum
// and both averages) is walked a pair of lanes at a time (ring_pass.hpp) with
// the one-series step (mass::step), so every lane's values and state, ring
// positions included, are bit for bit those of the one-series calculation.
// The averages' fused multiply-adds are instructions on the x86-64-v3
// level.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "indicators/mass.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/ring_pass.hpp"

namespace orvik::indicators::simd_indicators::mass_simd {

using indicators::mass::State;
using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// What a pass with its own averages carries from bar to bar.
template <class T>
struct Running {
  T ema, signal, sum;
};

// The lane record over K lanes at once, in both batch forms; each lane's
// ring of ratios stays in its own state, laid out straight for a run. Over
// option sets whose averages agree the group forms the ratios once and its
// lanes carry their sums alone.
namespace asset {
template <std::size_t K>
using SimdState = Running<orvik::numeric::Lanes<K>>;
}  // namespace asset
namespace option {
template <std::size_t K>
using SimdState = Running<orvik::numeric::Lanes<K>>;
}  // namespace option

template <std::size_t G, std::size_t K>
Running<ring_pass::Pass<G>> gather(road_train::LaneStates<State, K> states, std::size_t j) {
  return {ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->ema; }),
          ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->ema_signal; }),
          ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->sum; })};
}

template <std::size_t G, std::size_t K>
void scatter(const Running<ring_pass::Pass<G>>& s, road_train::LaneStates<State, K> states, std::size_t j) {
  for (std::size_t g = 0; g < G; ++g) {
    states[j + g]->ema = ring_pass::lane<G>(s.ema, g);
    states[j + g]->ema_signal = ring_pass::lane<G>(s.signal, g);
    states[j + g]->sum = ring_pass::lane<G>(s.sum, g);
  }
}

// One bar with the lane's own averages: taps high and low (Range), or the
// group's range.
template <class T, bool Range>
struct Step {
  static constexpr std::size_t taps = Range ? 2 : 1;
  T w_new, w_old;
  ring_pass::Out<T, 1> operator()(Running<T>& s, const std::array<T, taps>& x, const T& old) const {
    T r;
    if constexpr (Range) r = mass::range(x[0], x[1]);
    else r = x[0];
    const T ratio = mass::step(s.ema, s.signal, s.sum, r, old, w_new, w_old);
    return {ratio, {s.sum}};
  }
};

// One pass of lanes with their own averages over its run.
template <bool Range, std::size_t G, std::size_t K>
void advance(road_train::LaneOutputs<K> outputs, road_train::LaneStates<State, K> states, std::size_t j,
             std::size_t run, ring_pass::Scratch& scratch, const mass::Multipliers& w,
             const ring_pass::Taps<G, Step<ring_pass::Pass<G>, Range>::taps>& taps) {
  using T = ring_pass::Pass<G>;
  ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return states[j + g]->buffer; }, run, scratch);
  scatter<G>(rings.walk(gather<G>(states, j), taps, ring_pass::Lines<G, 1>{ring_pass::line<G>(outputs, j, 0)},
                        Step<T, Range>{splat<T>(w.first), splat<T>(w.second)}),
             states, j);
}

// Over assets: every lane reads its own bars.
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, const mass::Multipliers& w) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  ring_pass::Scratch scratch;
  fma_chain::flattened([&] {
    ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
      advance<true, G, K>(outputs, states, j, run, scratch, w,
                          {ring_pass::tap<G>(inputs, j, 0), ring_pass::tap<G>(inputs, j, 1)});
    });
  });
}

namespace detail {

inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Do all lanes carry the same averages? They do unless a bar between two
// lanes' starts had a high below its low, whose range the later lane's
// warm-up took as it is while the earlier lane counted it as 0.
template <std::size_t K>
bool averages_shared(road_train::LaneStates<State, K> states) {
  for (std::size_t l = 1; l < K; ++l)
    if (!same_bits(states[l]->ema, states[0]->ema) || !same_bits(states[l]->ema_signal, states[0]->ema_signal))
      return false;
  return true;
}

// One bar of a lane whose averages the group shares: tap the group's ratio.
template <class T>
struct SumStep {
  ring_pass::Out<T, 1> operator()(T& sum, const std::array<T, 1>& x, const T& old) const {
    mass::accumulate(sum, x[0], old);
    return {x[0], {sum}};
  }
};

}  // namespace detail

// Over option sets: the lanes stand at the same bar of one series, so each
// bar's range is taken once for the group. The averages do not depend on the
// period, so where every lane carries the same averages (the rule) the
// ratios are formed once for the group too, and each lane only moves its own
// sum through its own ring of `period` ratios; otherwise every lane runs its
// own averages. Either way each lane is bit for bit its one-series
// calculation.
template <std::size_t K>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<State, K> states, const mass::Multipliers& w) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  const double* high = inputs[0][0].data();
  const double* low = inputs[0][1].data();
  std::vector<double> values(run);  // each bar's range, then, where shared, its ratio
  for (std::size_t t = 0; t < run; ++t) values[t] = mass::range(high[t], low[t]);
  ring_pass::Scratch scratch;

  if (!detail::averages_shared<K>(states)) {
    fma_chain::flattened([&] {
      ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
        advance<false, G, K>(outputs, states, j, run, scratch, w, {ring_pass::shared<G>(values.data())});
      });
    });
    return;
  }
  double ema = states[0]->ema, signal = states[0]->ema_signal;
  fma_chain::flattened([&] {
    for (std::size_t t = 0; t < run; ++t) values[t] = mass::ratio(ema, signal, values[t], w.first, w.second);
  });
  ring_pass::each_pass<K>([&]<std::size_t G>(std::size_t j) {
    using T = ring_pass::Pass<G>;
    ring_pass::Rings<G> rings([&](std::size_t g) -> Ring& { return states[j + g]->buffer; }, run, scratch);
    const T sum = rings.walk(ring_pass::gather<G>(j, [&](std::size_t l) { return states[l]->sum; }),
                             ring_pass::Taps<G, 1>{ring_pass::shared<G>(values.data())},
                             ring_pass::Lines<G, 1>{ring_pass::line<G>(outputs, j, 0)}, detail::SumStep<T>{});
    for (std::size_t g = 0; g < G; ++g) states[j + g]->sum = ring_pass::lane<G>(sum, g);
  });
  for (std::size_t l = 0; l < K; ++l) {
    states[l]->ema = ema;
    states[l]->ema_signal = signal;
  }
}

}  // namespace orvik::indicators::simd_indicators::mass_simd
