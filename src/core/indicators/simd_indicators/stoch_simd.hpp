#pragma once
// The stochastic oscillator in lanes: K stoch::State records gathered into
// one lane-parallel record for a run, advanced bar by bar, scattered back.
//
// assets::SimdState<K>: every lane under the same periods, so one ring
// position serves all lanes; each lane's rings are re-laid oldest first from
// slot 0 when gathered (lanes come with different histories).
// options::SimdState<K>: every lane with its own periods, so each lane keeps
// its own ring, capacity and position, copied unchanged.
//
// The per-bar arithmetic is the one-series step's (stoch.hpp) on Lanes<K>, so
// on data without NaN every lane equals the one-series calculation bit for
// bit; only the rescans differ in their order of visits (max_simd/min_simd),
// which matters only with NaN in a window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/stoch.hpp"
#include "ring_buffer/single_buffer/simd_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

namespace orvik::indicators::simd_indicators::stoch_simd {

using ring_buffer::single_buffer::generic_buffer::Buffer;
using ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer;

// The order of a lane's input windows, and of its output windows as the
// frames hand them: stoch_d first, since it is the line the lanes write
// whole (stoch_k's first cells come from the warm-up).
enum Input : std::size_t { kHigh = 0, kLow = 1, kClose = 2 };
enum Line : std::size_t { kLineD = 0, kLineK = 1 };

// The averaging step over a lock-step ring (stoch.hpp), and its form over
// per-lane rings: each lane's leaving value at its own position.
using indicators::stoch::average;

template <std::size_t K>
Lanes<K> average(UnsyncBuffer<K>& ring, Lanes<K>& sum, const Lanes<K>& value, const Lanes<K>& multiplier) {
  const Lanes<K> leaving = Lanes<K>::gather([&](std::size_t l) { return ring.vals[l][ring.index[l]]; });
  for (std::size_t l = 0; l < K; ++l) ring.push(l, value[l]);
  return indicators::sma::step(sum, value, leaving, multiplier);
}

namespace detail {

using indicators::stoch::State;
using RingRefs = std::span<const Buffer<double>* const>;

template <class Ring>
struct Rings;

// One shared position: the rings are re-laid on gather.
template <std::size_t K>
struct Rings<Buffer<Lanes<K>>> {
  static Buffer<Lanes<K>> pack(RingRefs lanes) {
    return ring_buffer::single_buffer::simd_buffer::SimdRingBuffer::from_f64_buffers<K>(lanes);
  }
  static std::vector<Buffer<double>> unpack(const Buffer<Lanes<K>>& packed) {
    return ring_buffer::single_buffer::simd_buffer::to_f64_buffers<K>(packed);
  }
};

// A position per lane: the rings are copied as they are.
template <std::size_t K>
struct Rings<UnsyncBuffer<K>> {
  static UnsyncBuffer<K> pack(RingRefs lanes) { return UnsyncBuffer<K>::from_buffers(lanes); }
  static std::vector<Buffer<double>> unpack(const UnsyncBuffer<K>& packed) { return packed.to_f64_buffers(); }
};

template <class Ring, std::size_t K>
struct SimdState {
  Ring prev_k;
  Ring prev_d;
  min_simd::SimdState<K> min_state;
  max_simd::SimdState<K> max_state;
  Lanes<K> k_sum;
  Lanes<K> d_sum;

  // Lane l from states[l]; the states are only read. The assets form needs
  // every lane's rings full and of lane 0's capacities, as the warm-up leaves
  // them and the kernels keep them.
  static SimdState make(road_train::LaneStates<State, K> states) {
    std::array<indicators::min::State*, K> mins{};
    std::array<indicators::max::State*, K> maxs{};
    std::array<const Buffer<double>*, K> ks{}, ds{};
    for (std::size_t l = 0; l < K; ++l) {
      mins[l] = &states[l]->min_state;
      maxs[l] = &states[l]->max_state;
      ks[l] = &states[l]->prev_k;
      ds[l] = &states[l]->prev_d;
    }
    return SimdState{Rings<Ring>::pack(ks),
                     Rings<Ring>::pack(ds),
                     min_simd::SimdState<K>::gather(mins),
                     max_simd::SimdState<K>::gather(maxs),
                     Lanes<K>::gather([&](std::size_t l) { return states[l]->k_sum; }),
                     Lanes<K>::gather([&](std::size_t l) { return states[l]->d_sum; })};
  }

  // Lane l back into states[l].
  void write_states(road_train::LaneStates<State, K> states) const {
    std::vector<Buffer<double>> ks = Rings<Ring>::unpack(prev_k);
    std::vector<Buffer<double>> ds = Rings<Ring>::unpack(prev_d);
    std::array<indicators::min::State*, K> mins{};
    std::array<indicators::max::State*, K> maxs{};
    for (std::size_t l = 0; l < K; ++l) {
      states[l]->prev_k = std::move(ks[l]);
      states[l]->prev_d = std::move(ds[l]);
      states[l]->k_sum = k_sum[l];
      states[l]->d_sum = d_sum[l];
      mins[l] = &states[l]->min_state;
      maxs[l] = &states[l]->max_state;
    }
    max_state.write_states(maxs);
    min_state.write_states(mins);
  }
};

// What every lane reads for one run: its k_period - 1 (the trackers'
// lookback), and both multipliers.
template <std::size_t K>
struct LaneConstants {
  Counts<K> lookback;
  Lanes<K> k_multiplier;
  Lanes<K> d_multiplier;
};

// The current bar's high, low and close, one per lane.
template <std::size_t K>
using Bar = std::array<Lanes<K>, 3>;

// Gathers the lanes, runs `run` bars and scatters them back. Lane l's input
// windows hold its k_period values before the run, so bar i of the run
// stands at position k_period + i and its window is i + 1 .. k_period + i.
// `bar_at(i)` gives bar i's values in every lane.
template <class Ring, std::size_t K, class BarAt>
void advance(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<State, K> states, std::size_t run, const LaneConstants<K>& c, BarAt&& bar_at) {
  auto s = SimdState<Ring, K>::make(states);
  const Lanes<K> eps = Lanes<K>::splat(indicators::stoch::kEps);
  for (std::size_t i = 0; i < run; ++i) {
    const Bar<K> bar = bar_at(i);
    const auto window_of = [&](std::size_t series) {
      return [&, series](std::size_t l) { return inputs[l][series].subspan(i + 1, c.lookback[l] + 1); };
    };
    s.min_state.step(bar[kLow], c.lookback, window_of(kLow));
    s.max_state.step(bar[kHigh], c.lookback, window_of(kHigh));
    const Lanes<K> raw = indicators::stoch::raw_k(bar[kClose], s.min_state.extreme, s.max_state.extreme, eps);
    const Lanes<K> k = average(s.prev_k, s.k_sum, raw, c.k_multiplier);
    const Lanes<K> d = average(s.prev_d, s.d_sum, k, c.d_multiplier);
    for (std::size_t l = 0; l < K; ++l) {
      outputs[l][kLineK][i] = k[l];
      outputs[l][kLineD][i] = d[l];
    }
  }
  s.write_states(states);
}

}  // namespace detail

using detail::Bar;
using detail::LaneConstants;

namespace assets {
template <std::size_t K>
using SimdState = detail::SimdState<Buffer<Lanes<K>>, K>;

template <std::size_t K, class BarAt>
void advance(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<detail::State, K> states, std::size_t run, const LaneConstants<K>& c,
             BarAt&& bar_at) {
  detail::advance<Buffer<Lanes<K>>, K>(inputs, outputs, states, run, c, bar_at);
}
}  // namespace assets

namespace options {
template <std::size_t K>
using SimdState = detail::SimdState<UnsyncBuffer<K>, K>;

template <std::size_t K, class BarAt>
void advance(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<detail::State, K> states, std::size_t run, const LaneConstants<K>& c,
             BarAt&& bar_at) {
  detail::advance<UnsyncBuffer<K>, K>(inputs, outputs, states, run, c, bar_at);
}
}  // namespace options

}  // namespace orvik::indicators::simd_indicators::stoch_simd
