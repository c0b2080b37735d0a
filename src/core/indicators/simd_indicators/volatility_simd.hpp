#pragma once
// Lane states of the volatility kernels. Each lives for one run only.
//
// assets: K assets under one period, so one ring capacity: the K rings move
// in lock step as one packed ring with one write position. Packing puts every
// ring in order of age (oldest in slot 0), so rings that stood at different
// positions line up; a state written back keeps its returns in the same order
// of age, at possibly other slots.
//
// options: K periods over one series stand at the same bar whenever they run
// together, so they see the same returns: the group keeps one ring, that of
// its widest lane, which holds every other lane's window too. Each lane reads
// the return leaving its own window `period` slots behind the write position.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/volatility.hpp"
#include "ring_buffer/single_buffer/simd_buffer.hpp"

namespace orvik::indicators::simd_indicators::volatility_simd {

using ring_buffer::single_buffer::generic_buffer::Buffer;

// Output line 0 of every lane of a group.
template <std::size_t K>
std::array<double*, K> lines(road_train::LaneOutputs<K> outputs) {
  std::array<double*, K> out;
  for (std::size_t k = 0; k < K; ++k) out[k] = outputs[k][0].data();
  return out;
}

// Lane k of `v` into out[k][t].
template <std::size_t K>
void store(const Lanes<K>& v, const std::array<double*, K>& out, std::size_t t) {
  for (std::size_t k = 0; k < K; ++k) out[k][t] = v[k];
}

namespace assets {

template <std::size_t K>
struct SimdState {
  Buffer<Lanes<K>> buffer;  // full, of the common capacity; `index` holds every lane's oldest return
  stddev_simd::SimdState<K> stddev_state;
  Lanes<K> prev_real = Lanes<K>::zero();

  // Exactly K states with full rings of one capacity (as the seed leaves them).
  static SimdState make(std::span<volatility::State* const> states) {
    ORVIK_ASSERT(states.size() == K, "volatility lanes gathered from other than one state per lane");
    SimdState s;
    std::array<stddev::State*, K> sums;
    std::array<const Buffer<double>*, K> rings;
    for (std::size_t k = 0; k < K; ++k) {
      sums[k] = &states[k]->stddev_state;
      rings[k] = &states[k]->buffer;
      s.prev_real.set(k, states[k]->prev_real);
    }
    s.stddev_state = stddev_simd::SimdState<K>::make(sums);
    s.buffer = ring_buffer::single_buffer::simd_buffer::from_f64_buffers<K>(rings);
    return s;
  }

  void write_states(std::span<volatility::State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer volatility states than lanes to write back");
    auto rings = ring_buffer::single_buffer::simd_buffer::to_f64_buffers<K>(buffer);
    std::array<stddev::State*, K> sums;
    for (std::size_t k = 0; k < K; ++k) {
      states[k]->buffer = std::move(rings[k]);
      states[k]->prev_real = prev_real[k];
      sums[k] = &states[k]->stddev_state;
    }
    stddev_state.write_states(sums);
  }
};

}  // namespace assets

namespace options {

template <std::size_t K>
struct SimdState {
  stddev_simd::SimdState<K> stddev_state;
  std::array<std::uint64_t, K> periods{};
  Buffer<double> buffer;  // a copy of the widest lane's full ring
  double prev_real = 0.0;  // the same in every lane

  // The K lanes' states and periods; each lane's ring is full and its
  // capacity is its period (as the seed and write_states leave them).
  static SimdState make(std::span<volatility::State* const> states, const std::array<std::uint64_t, K>& periods) {
    ORVIK_ASSERT(states.size() >= K, "fewer volatility states than lanes to gather");
    std::size_t widest = 0;
    std::array<stddev::State*, K> sums;
    for (std::size_t k = 0; k < K; ++k) {
      if (states[k]->buffer.capacity > states[widest]->buffer.capacity) widest = k;
      sums[k] = &states[k]->stddev_state;
    }
    SimdState s;
    s.stddev_state = stddev_simd::SimdState<K>::make(sums);
    s.periods = periods;
    s.buffer = states[widest]->buffer;
    s.prev_real = states[widest]->prev_real;
    for (std::size_t k = 0; k < K; ++k)
      ORVIK_ASSERT(periods[k] >= 1 && periods[k] <= s.buffer.capacity, "volatility lane wider than its group's ring");
    return s;
  }

  // The return that entered lane k's window `periods[k]` bars ago, which is
  // the one leaving it now. Slot arithmetic in 64 bits that cannot wrap.
  double leaving(std::size_t k) const {
    const std::uint64_t p = periods[k];
    const std::uint64_t slot = buffer.index >= p ? buffer.index - p : buffer.index + (buffer.capacity - p);
    return buffer.vals[slot];
  }

  // Lane k's ring becomes its own newest `periods[k]` returns, oldest in slot 0.
  void write_states(std::span<volatility::State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer volatility states than lanes to write back");
    std::array<stddev::State*, K> sums;
    for (std::size_t k = 0; k < K; ++k) {
      Buffer<double>& ring = states[k]->buffer;
      ring.vals = buffer.to_ordered_by_period(periods[k]);
      ring.index = 0;
      ring.capacity = ring.count = ring.vals.size();
      ring.prev_idx = ring.vals.size() - 1;
      states[k]->prev_real = prev_real;
      sums[k] = &states[k]->stddev_state;
    }
    stddev_state.write_states(sums);
  }
};

}  // namespace options

}  // namespace orvik::indicators::simd_indicators::volatility_simd
