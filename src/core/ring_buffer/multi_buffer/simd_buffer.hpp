#pragma once
// Lane packing of the two-lane buffer: the multi-asset kernels of mfi and
// ultosc hold K assets' two series as two series of lane vectors, asset j in
// lane j of every element.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fault.hpp"
#include "numeric/lanes.hpp"
#include "ring_buffer/multi_buffer/multi_buffer.hpp"
#include "ring_buffer/multi_buffer/ring_buffer.hpp"

namespace orvik::ring_buffer::multi_buffer::simd_buffer {

using numeric::Lanes;
using multi_buffer::MultiBuffer;

struct SimdRingBuffer {
  // Packs K two-lane ring buffers, one per lane of the result, into a full
  // buffer of the first one's capacity C: element i of series s holds, in
  // lane j, the i-th oldest value of buffer j's series s (0.0 past the end of
  // a shorter window; values past C are dropped). index 0, count C,
  // prev_idx C - 1. Callers pass K full buffers of one capacity.
  template <std::size_t K>
  static MultiBuffer<Lanes<K>, 2> from_f64_buffers(std::span<const MultiBuffer<double, 2>* const> lanes) {
    ORVIK_ASSERT(lanes.size() == K, "from_f64_buffers needs exactly one buffer per lane");
    const std::uint64_t cap = lanes[0]->capacity;
    ORVIK_ASSERT(cap >= 1, "from_f64_buffers given a buffer of capacity 0");
    MultiBuffer<Lanes<K>, 2> out;
    for (auto& series : out.vals) series.assign(cap, Lanes<K>::zero());
    for (std::size_t j = 0; j < K; ++j) {
      const auto ordered = ring_buffer::RingBuffer::to_ordered_vec(*lanes[j]);
      for (std::size_t s = 0; s < 2; ++s) {
        const std::uint64_t n = ordered[s].size() < cap ? ordered[s].size() : cap;
        for (std::uint64_t i = 0; i < n; ++i) out.vals[s][i].set(j, ordered[s][i]);
      }
    }
    out.index = 0;
    out.capacity = cap;
    out.count = cap;
    out.prev_idx = cap - 1;
    return out;
  }
  template <std::size_t K>
  static MultiBuffer<Lanes<K>, 2> from_f64_buffers(std::span<const MultiBuffer<double, 2>> lanes) {
    std::array<const MultiBuffer<double, 2>*, K> refs{};
    ORVIK_ASSERT(lanes.size() == K, "from_f64_buffers needs exactly one buffer per lane");
    for (std::size_t j = 0; j < K; ++j) refs[j] = &lanes[j];
    return from_f64_buffers<K>(std::span<const MultiBuffer<double, 2>* const>(refs));
  }
};

// K two-lane buffers, lane j's holding lane j of every element slot for slot
// (not rotated), each with the packed buffer's positions.
template <std::size_t K>
std::vector<MultiBuffer<double, 2>> to_f64_buffers(const MultiBuffer<Lanes<K>, 2>& packed) {
  std::vector<MultiBuffer<double, 2>> out(K);
  for (std::size_t j = 0; j < K; ++j) {
    auto& b = out[j];
    for (std::size_t s = 0; s < 2; ++s) {
      const auto& series = packed.vals[s];
      b.vals[s].resize(series.size());
      for (std::size_t i = 0; i < series.size(); ++i) b.vals[s][i] = series[i][j];
    }
    b.index = packed.index;
    b.capacity = packed.capacity;
    b.count = packed.count;
    b.prev_idx = packed.prev_idx;
  }
  return out;
}

}  // namespace orvik::ring_buffer::multi_buffer::simd_buffer
