#pragma once
// K stochastic RSI states side by side for one run of a lane group: over
// assets (one period, the windows in a lock-step MultiBuffer) and over
// option sets (a period per lane, the windows in an UnsyncBuffer). Each bar
// is the one-series step lane by lane: the RSI step of the core, the push
// into the mirrored window, the extremes with a tie moving to the newest bar
// and a rescan only when an extreme leaves the window, and the core's
// stochastic formula. Without NaN in a window every lane equals the
// one-series path bit for bit; with NaN the lanes' rescans (single values up
// to period 14 over assets and 13 over option sets, blocks of 8 beyond) may
// settle elsewhere than the one-series scans.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "fault.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/rsi_simd.hpp"
#include "indicators/stochrsi.hpp"
#include "ring_buffer/multi_buffer/mirror_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/mirror_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

namespace orvik::indicators::simd_indicators::stochrsi_simd {

using State = indicators::stochrsi::State;
template <std::size_t K>
using LaneStates = road_train::LaneStates<State, K>;

// The lanes' extremes and their trails, as the MinMaxBuffers keep them.
template <std::size_t K>
using Extremes = std::pair<Lanes<K>, Counts<K>>;

// What both lane forms hold besides their windows: the extremes and the RSI.
template <std::size_t K>
struct Trackers {
  Extremes<K> min_state, max_state;
  rsi_simd::SimdState<K> rsi_state;

  static Trackers gather(LaneStates<K> states) {
    std::array<indicators::min::State*, K> mins;
    std::array<indicators::max::State*, K> maxs;
    for (std::size_t l = 0; l < K; ++l) {
      mins[l] = &states[l]->min_state;
      maxs[l] = &states[l]->max_state;
    }
    const auto lo = min_simd::SimdState<K>::gather(road_train::LaneStates<indicators::min::State, K>(mins));
    const auto hi = max_simd::SimdState<K>::gather(road_train::LaneStates<indicators::max::State, K>(maxs));
    return {{lo.extreme, lo.trail},
            {hi.extreme, hi.trail},
            rsi_simd::SimdState<K>::gather([&](std::size_t l) -> const indicators::rsi::State& {
              return states[l]->rsi_state;
            })};
  }

  void write_states(LaneStates<K> states) const {
    rsi_state.write_states([&](std::size_t l) -> indicators::rsi::State& { return states[l]->rsi_state; });
    for (std::size_t l = 0; l < K; ++l) {
      states[l]->max_state = {max_state.first[l], max_state.second[l]};
      states[l]->min_state = {min_state.first[l], min_state.second[l]};
    }
  }

  // The stochastic value of this bar's RSI lanes once the extremes are
  // updated; `flat` holds each lane's flat_range.
  Lanes<K> stochastic(const Lanes<K>& rsi, const Lanes<K>& flat) const {
    return indicators::stochrsi::stochastic(rsi, min_state.first, max_state.first, flat);
  }
};

namespace assets {

using ring_buffer::multi_buffer::mirror_buffer::MinMaxBuffer;
using ring_buffer::multi_buffer::mirror_buffer::MirrorBuffer;
using ring_buffer::multi_buffer::multi_buffer::MultiBuffer;

// K assets under one period: one ring position serves every lane, so each
// run starts with every window re-based to slot 0. Every state must hold a
// full window of the one capacity, as the seeding leaves it.
template <std::size_t K>
struct SimdState {
  MultiBuffer<double, K> buffer;
  Trackers<K> trackers;
  std::array<std::uint64_t, K> ring{};  // each state's own ring position when gathered

  static SimdState gather(LaneStates<K> states) {
    const std::uint64_t capacity = states[0]->buffer.capacity;
    std::array<std::span<const double>, K> windows;
    SimdState s;
    for (std::size_t l = 0; l < K; ++l) {
      const auto& b = states[l]->buffer;
      ORVIK_ASSERT(b.capacity == capacity && b.count == capacity, "stochastic RSI lanes need full windows of one capacity");
      windows[l] = states[l]->window();
      s.ring[l] = b.index;
    }
    s.buffer = MirrorBuffer::from_slice<K>(windows, capacity);
    s.trackers = Trackers<K>::gather(states);
    return s;
  }

  // Back into the states after `bars` bars. Each window is laid out at the
  // ring position the one-series path reaches after as many pushes, so a
  // state saved after a batch reads exactly as after the one-series call.
  void write_states(LaneStates<K> states, std::uint64_t bars) const {
    const std::uint64_t capacity = buffer.capacity;
    for (std::size_t l = 0; l < K; ++l) {
      auto& b = states[l]->buffer;
      b.index = (ring[l] + bars % capacity) % capacity;
      for (const double v : buffer.mirror_window(l)) b.push_mirrored(v);
    }
    trackers.write_states(states);
  }

  // One bar of every lane with rescans of width W (MinMaxBuffer::scan_width);
  // `flat` is flat_range of the period in every lane.
  template <std::size_t W>
  std::array<Lanes<K>, 2> step(const Lanes<K>& x, const Lanes<K>& e, const Lanes<K>& a, const Lanes<K>& flat) {
    const Lanes<K> rsi = trackers.rsi_state.step(x, e, a);
    buffer.push_mirrored(rsi);
    MinMaxBuffer::min<W>(buffer, trackers.min_state, rsi, buffer.capacity);
    MinMaxBuffer::max<W>(buffer, trackers.max_state, rsi, buffer.capacity);
    return {trackers.stochastic(rsi, flat), rsi};
  }
};

}  // namespace assets

namespace options {

using ring_buffer::unsync_multi_buffer::mirror_buffer::MinMaxBuffer;
using ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer;

// K option sets over one series: each lane keeps its own window, capacity
// and ring position, exactly as its state holds them.
template <std::size_t K>
struct SimdState {
  UnsyncBuffer<K> buffer;
  Trackers<K> trackers;

  static SimdState gather(LaneStates<K> states) {
    std::array<const indicators::stochrsi::Window*, K> windows;
    for (std::size_t l = 0; l < K; ++l) windows[l] = &states[l]->buffer;
    return {UnsyncBuffer<K>::from_buffers(std::span<const indicators::stochrsi::Window* const>(windows)),
            Trackers<K>::gather(states)};
  }

  void write_states(LaneStates<K> states) const {
    for (std::size_t l = 0; l < K; ++l) {
      auto& b = states[l]->buffer;
      b.vals = buffer.vals[l];
      b.index = buffer.index[l];
      b.capacity = buffer.capacity[l];
      b.count = buffer.count[l];
      b.prev_idx = buffer.prev_idx[l];
    }
    trackers.write_states(states);
  }

  // One bar of every lane; `period` holds each lane's period and `flat` its
  // flat_range.
  std::array<Lanes<K>, 2> step(const Lanes<K>& x, const Lanes<K>& e, const Lanes<K>& a, const Counts<K>& period,
                               const Lanes<K>& flat) {
    const Lanes<K> rsi = trackers.rsi_state.step(x, e, a);
    for (std::size_t l = 0; l < K; ++l) buffer.push_mirrored(l, rsi[l]);
    MinMaxBuffer::min(buffer, trackers.min_state, rsi, period);
    MinMaxBuffer::max(buffer, trackers.max_state, rsi, period);
    return {trackers.stochastic(rsi, flat), rsi};
  }
};

}  // namespace options

}  // namespace orvik::indicators::simd_indicators::stochrsi_simd
