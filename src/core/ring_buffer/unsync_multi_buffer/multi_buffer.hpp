#pragma once
// N single-series windows side by side, one per lane, for C++ callers that
// run one series under N option sets at once (the lane windows of the
// ring-buffer family; see mirror_buffer.hpp beside this file). Option sets
// differ in their periods, so each lane keeps its own capacity and
// positions: the lanes do not advance in lock step. The buffer is a working
// copy, gathered from the option sets' Buffers and split back into them; it
// is never saved.
//
// A lane's vector is whatever its Buffer held: `capacity` slots (ring) or
// 2 x `capacity` slots (mirror, which the rolling extremes need). The lanes'
// positions are indexed without range checks; the Buffers they come from are
// checked when they are read from a saved state.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fault.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"

namespace orvik::ring_buffer::unsync_multi_buffer::multi_buffer {

using single_buffer::generic_buffer::Buffer;

template <std::size_t N>
struct UnsyncBuffer {
  std::array<std::vector<double>, N> vals;
  std::array<std::uint64_t, N> index{};
  std::array<std::uint64_t, N> capacity{};
  std::array<std::uint64_t, N> count{};
  std::array<std::uint64_t, N> prev_idx{};

  // Lane i copies buffer i: its whole vector (both halves of a mirror) and
  // its positions. Exactly N buffers.
  static UnsyncBuffer from_buffers(std::span<const Buffer<double>* const> lanes) {
    ORVIK_ASSERT(lanes.size() == N, "UnsyncBuffer needs exactly one buffer per lane");
    UnsyncBuffer u;
    for (std::size_t i = 0; i < N; ++i) u.vals[i] = lanes[i]->vals;
    for (std::size_t i = 0; i < N; ++i) {
      u.index[i] = lanes[i]->index;
      u.capacity[i] = lanes[i]->capacity;
      u.count[i] = lanes[i]->count;
      u.prev_idx[i] = lanes[i]->prev_idx;
    }
    return u;
  }
  static UnsyncBuffer from_buffers(std::span<const Buffer<double>> lanes) {
    ORVIK_ASSERT(lanes.size() == N, "UnsyncBuffer needs exactly one buffer per lane");
    std::array<const Buffer<double>*, N> refs{};
    for (std::size_t i = 0; i < N; ++i) refs[i] = &lanes[i];
    return from_buffers(std::span<const Buffer<double>* const>(refs));
  }

  // One Buffer per lane, in lane order, equal to the lane's vector and positions.
  std::vector<Buffer<double>> to_f64_buffers() const {
    std::vector<Buffer<double>> out(N);
    for (std::size_t i = 0; i < N; ++i) out[i] = Buffer<double>{vals[i], index[i], capacity[i], count[i], prev_idx[i]};
    return out;
  }

  // One value into a full lane (a caller pushes only once the lane's window
  // is full, so `count` stays as it is). A caller that needs the value
  // leaving the window reads vals[i][index[i]] first.
  void push(std::size_t i, double x) {
    vals[i][index[i]] = x;
    advance(i);
  }
  // The same in the mirror form: both copies of the slot.
  void push_mirrored(std::size_t i, double x) {
    vals[i][index[i]] = x;
    vals[i][index[i] + capacity[i]] = x;
    advance(i);
  }

  // Lane i's window in the mirror form, oldest first.
  std::span<const double> mirror_window(std::size_t i) const {
    const std::uint64_t start = count[i] == capacity[i] ? index[i] : 0;
    return std::span<const double>(vals[i].data() + start, count[i]);
  }

 private:
  void advance(std::size_t i) {
    prev_idx[i] = index[i];
    if (++index[i] == capacity[i]) index[i] = 0;
  }
};

}  // namespace orvik::ring_buffer::unsync_multi_buffer::multi_buffer
