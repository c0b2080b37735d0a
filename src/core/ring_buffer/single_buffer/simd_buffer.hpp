#pragma once
// Lane conversions of the window: a batch run packs K single-series windows
// into one buffer of lane vectors, and splits it again when the run ends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fault.hpp"
#include "numeric/lanes.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"

namespace orvik::ring_buffer::single_buffer::simd_buffer {

using generic_buffer::Buffer;
using numeric::Lanes;

// K single-lane buffers holding lane j of every slot, in slot order (not
// rotated), each with the packed buffer's positions.
template <std::size_t K>
std::vector<Buffer<double>> to_f64_buffers(const Buffer<Lanes<K>>& packed) {
  std::vector<Buffer<double>> out(K);
  const std::size_t n = packed.vals.size();
  for (std::size_t j = 0; j < K; ++j) {
    Buffer<double>& b = out[j];
    b.vals.resize(n);
    for (std::size_t s = 0; s < n; ++s) b.vals[s] = packed.vals[s][j];
    b.index = packed.index;
    b.capacity = packed.capacity;
    b.count = packed.count;
    b.prev_idx = packed.prev_idx;
  }
  return out;
}

// Packs the windows of K ring-layout buffers, oldest first, into a
// ring-layout buffer of the first buffer's capacity: slot j holds every lane's
// j-th oldest value, so a full window comes out rotated with index 0. The
// positions follow the first buffer; a lane whose window is shorter than that
// gets zeros past its end (callers pass only full windows of one capacity).
// Lane states keep their buffers apart, hence the span of pointers.
template <std::size_t K>
Buffer<Lanes<K>> from_f64_buffers(std::span<const Buffer<double>* const> lanes) {
  ORVIK_ASSERT(lanes.size() == K, "from_f64_buffers needs exactly one buffer per lane");
  const std::uint64_t cap = lanes[0]->capacity;
  ORVIK_ASSERT(cap >= 1, "from_f64_buffers given a buffer of capacity 0");
  std::vector<std::vector<double>> ordered(K);
  for (std::size_t k = 0; k < K; ++k) ordered[k] = lanes[k]->to_ordered_vec();
  const std::uint64_t n = ordered[0].size() < cap ? ordered[0].size() : cap;

  Buffer<Lanes<K>> out;
  out.vals.assign(cap, Lanes<K>::zero());
  for (std::uint64_t j = 0; j < n; ++j)
    for (std::size_t k = 0; k < K; ++k)
      if (j < ordered[k].size()) out.vals[j].set(k, ordered[k][j]);
  out.capacity = cap;
  out.count = n;
  // A full window: index 0, prev_idx cap - 1. A shorter one stays in the
  // filling form (index = count, prev_idx the last slot written).
  out.index = n == cap ? 0 : n;
  out.prev_idx = n == 0 ? 0 : n - 1;
  return out;
}

template <std::size_t K>
Buffer<Lanes<K>> from_f64_buffers(std::span<const Buffer<double>> lanes) {
  ORVIK_ASSERT(lanes.size() == K, "from_f64_buffers needs exactly one buffer per lane");
  std::array<const Buffer<double>*, K> refs{};
  for (std::size_t k = 0; k < K; ++k) refs[k] = &lanes[k];
  return from_f64_buffers<K>(std::span<const Buffer<double>* const>(refs));
}

// The packing step under the interface's name.
struct SimdRingBuffer {
  template <std::size_t K>
  static Buffer<Lanes<K>> from_f64_buffers(std::span<const Buffer<double>* const> lanes) {
    return simd_buffer::from_f64_buffers<K>(lanes);
  }
  template <std::size_t K>
  static Buffer<Lanes<K>> from_f64_buffers(std::span<const Buffer<double>> lanes) {
    return simd_buffer::from_f64_buffers<K>(lanes);
  }
};

}  // namespace orvik::ring_buffer::single_buffer::simd_buffer
