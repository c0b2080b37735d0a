#pragma once
// Packs K single-lane fixed windows into one window of lane vectors when a
// lane state gathers its lanes.
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "numeric/lanes.hpp"
#include "ring_buffer/fixed_single_buffer/single_buffer.hpp"

namespace orvik::ring_buffer::fixed_single_buffer::simd_buffer {

using numeric::Lanes;
using single_buffer::FixedRingBuffer;

// Slot j holds every lane's j-th oldest value (0.0 past the end of a shorter
// window), index 0, and the first window's count: a full window comes out
// rotated, and the next push overwrites the oldest slot. Lane states keep
// their windows apart, hence the span of pointers.
template <std::size_t K, std::size_t N>
FixedRingBuffer<Lanes<K>, N> from_f64_buffers(std::span<const FixedRingBuffer<double, N>* const> lanes) {
  ORVIK_ASSERT(lanes.size() == K, "from_f64_buffers needs exactly one window per lane");
  FixedRingBuffer<Lanes<K>, N> out;
  out.vals.fill(Lanes<K>::zero());
  for (std::size_t k = 0; k < K; ++k) {
    ORVIK_ASSERT(lanes[k] != nullptr, "from_f64_buffers given no window for a lane");
    const auto ordered = lanes[k]->to_ordered_vec();
    for (std::size_t j = 0; j < ordered.size() && j < N; ++j) out.vals[j].set(k, ordered[j]);
  }
  out.index = 0;
  out.count = lanes[0]->count < N ? lanes[0]->count : N;
  return out;
}

template <std::size_t K, std::size_t N>
FixedRingBuffer<Lanes<K>, N> from_f64_buffers(std::span<const FixedRingBuffer<double, N>> lanes) {
  ORVIK_ASSERT(lanes.size() == K, "from_f64_buffers needs exactly one window per lane");
  std::array<const FixedRingBuffer<double, N>*, K> refs{};
  for (std::size_t k = 0; k < K; ++k) refs[k] = &lanes[k];
  return from_f64_buffers<K, N>(std::span<const FixedRingBuffer<double, N>* const>(refs));
}

// The packing step under the interface's name.
struct FixedSimdRingBuffer {
  template <std::size_t K, std::size_t N>
  static FixedRingBuffer<Lanes<K>, N> from_f64_buffers(std::span<const FixedRingBuffer<double, N>* const> lanes) {
    return simd_buffer::from_f64_buffers<K, N>(lanes);
  }
  template <std::size_t K, std::size_t N>
  static FixedRingBuffer<Lanes<K>, N> from_f64_buffers(std::span<const FixedRingBuffer<double, N>> lanes) {
    return simd_buffer::from_f64_buffers<K, N>(lanes);
  }
};

}  // namespace orvik::ring_buffer::fixed_single_buffer::simd_buffer
