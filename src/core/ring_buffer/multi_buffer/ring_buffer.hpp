#pragma once
// The ring layout of the lock-step buffer: building one from given windows
// and copying the lanes' windows out, oldest first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fault.hpp"
#include "ring_buffer/multi_buffer/multi_buffer.hpp"

namespace orvik::ring_buffer::multi_buffer {

namespace detail {

// One lane per view, the views' values oldest first, in `copies` copies of
// `capacity` slots each (1 for the ring layout, 2 for the mirror layout).
// Views longer than the capacity leave their newest `capacity` values, as
// pushing them one by one would.
template <class T, std::size_t N>
multi_buffer::MultiBuffer<T, N> from_slice(const std::array<std::span<const T>, N>& lanes, std::uint64_t capacity,
                                           std::size_t copies) {
  ORVIK_ASSERT(capacity >= 1, "multi buffer built with capacity 0");
  const std::size_t len = N == 0 ? 0 : lanes[0].size();
  for (const auto& lane : lanes) ORVIK_ASSERT(lane.size() == len, "multi buffer lanes built from views of unequal length");
  const std::uint64_t kept = len < capacity ? len : capacity;
  const std::size_t first = len - kept;

  multi_buffer::MultiBuffer<T, N> b;
  for (std::size_t i = 0; i < N; ++i) {
    auto& v = b.vals[i];
    v.assign(capacity * copies, T{});
    for (std::size_t c = 0; c < copies; ++c)
      for (std::uint64_t j = 0; j < kept; ++j) v[c * capacity + j] = lanes[i][first + j];
  }
  b.capacity = capacity;
  b.count = kept;
  b.index = kept == capacity ? 0 : kept;
  b.prev_idx = b.index == 0 ? capacity - 1 : b.index - 1;
  return b;
}

}  // namespace detail

namespace ring_buffer {

using multi_buffer::MultiBuffer;

struct RingBuffer {
  // A ring-layout buffer holding the views oldest first: with L values per
  // view, each lane is the view followed by capacity - L zeros, and
  // index = count = L (index 0 once full). The views must be equally long;
  // views longer than the capacity leave their newest `capacity` values, as
  // pushing them one by one would.
  template <class T, std::size_t N>
  static MultiBuffer<T, N> from_slice(const std::array<std::span<const T>, N>& lanes, std::uint64_t capacity) {
    return detail::from_slice<T, N>(lanes, capacity, 1);
  }

  // Each lane's window, oldest first.
  template <class T, std::size_t N>
  static std::array<std::vector<T>, N> to_ordered_vec(const MultiBuffer<T, N>& b) {
    std::array<std::vector<T>, N> out;
    if (b.count == 0) return out;
    for (std::size_t i = 0; i < N; ++i) {
      const auto& lane = b.vals[i];
      if (b.count < b.capacity) {
        ORVIK_ASSERT(lane.size() >= b.count, "multi buffer lane shorter than its count");
        out[i].assign(lane.begin(), lane.begin() + b.count);
      } else {
        ORVIK_ASSERT(lane.size() >= b.capacity && b.index < b.capacity, "multi buffer lane shorter than its capacity");
        out[i].reserve(b.capacity);
        out[i].insert(out[i].end(), lane.begin() + b.index, lane.begin() + b.capacity);
        out[i].insert(out[i].end(), lane.begin(), lane.begin() + b.index);
      }
    }
    return out;
  }

  // Each lane's newest min(n, count) values, oldest first.
  template <class T, std::size_t N>
  static std::array<std::vector<T>, N> to_ordered_by_period(const MultiBuffer<T, N>& b, std::uint64_t n) {
    std::array<std::vector<T>, N> out;
    const std::uint64_t m = n < b.count ? n : b.count;
    if (m == 0) return out;
    // Slot index - m, wrapped into [0, capacity) without going below zero.
    std::uint64_t start = b.index + (b.capacity - m);
    if (start >= b.capacity) start -= b.capacity;
    for (std::size_t i = 0; i < N; ++i) {
      out[i].reserve(m);
      std::uint64_t s = start;
      for (std::uint64_t j = 0; j < m; ++j) {
        out[i].push_back(b.vals[i][s]);
        if (++s == b.capacity) s = 0;
      }
    }
    return out;
  }
};

}  // namespace ring_buffer
}  // namespace orvik::ring_buffer::multi_buffer
