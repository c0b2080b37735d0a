#pragma once
// The windows of K lanes of an indicator that keeps its window in its
// one-series State (a mirror-layout Buffer, full: stochrsi's RSI values,
// fisher's mids), held side by side for one run of a lane group and put back
// after it. Over assets the lanes share one period, so one lock-step buffer
// with one ring position serves them all (LockStep: each run lays every
// window out afresh from slot 0); over option sets each lane keeps its own
// capacity and ring position (OwnCapacity). Either way a window goes back to
// its state as the one-series pushes would have left it, so a state saved
// after a batch reads as the one-series state of the same bars.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "ring_buffer/multi_buffer/mirror_buffer.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

namespace orvik::indicators::simd_indicators::window_lanes {

using Window = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// The window of a full mirror-layout buffer, oldest first.
inline std::span<const double> full_window(const Window& w) {
  return std::span<const double>(w.vals).subspan(w.index, w.capacity);
}

template <std::size_t K>
struct LockStep {
  ring_buffer::multi_buffer::multi_buffer::MultiBuffer<double, K> buffer;
  std::array<std::uint64_t, K> ring{};  // each window's own ring position when gathered
  std::uint64_t pushes = 0;

  // Lane l from *windows[l]; every window full, in the mirror layout, of
  // windows[0]'s capacity (else the fault `what`).
  static LockStep make(const std::array<const Window*, K>& windows, const char* what) {
    const std::uint64_t capacity = windows[0]->capacity;
    std::array<std::span<const double>, K> views;
    LockStep s;
    for (std::size_t l = 0; l < K; ++l) {
      const Window& w = *windows[l];
      ORVIK_ASSERT(w.capacity == capacity && w.count == capacity && w.is_valid_mirror(), what);
      views[l] = full_window(w);
      s.ring[l] = w.index;
    }
    s.buffer = ring_buffer::multi_buffer::mirror_buffer::MirrorBuffer::from_slice<K>(views, capacity);
    return s;
  }

  void push(const Lanes<K>& x) {
    buffer.push_mirrored(x);
    ++pushes;
  }

  // Lane l into *windows[l], at the ring position its pushes reach.
  void write_windows(const std::array<Window*, K>& windows) const {
    const std::uint64_t capacity = buffer.capacity;
    for (std::size_t l = 0; l < K; ++l) {
      Window& w = *windows[l];
      w.index = (ring[l] + pushes % capacity) % capacity;
      for (const double v : buffer.mirror_window(l)) w.push_mirrored(v);
    }
  }
};

template <std::size_t K>
struct OwnCapacity {
  ring_buffer::unsync_multi_buffer::multi_buffer::UnsyncBuffer<K> buffer;

  // Lane l a copy of *windows[l], which must be full and in the mirror
  // layout (else the fault `what`).
  static OwnCapacity make(const std::array<const Window*, K>& windows, const char* what) {
    for (const Window* w : windows) ORVIK_ASSERT(w->count == w->capacity && w->is_valid_mirror(), what);
    return {decltype(buffer)::from_buffers(std::span<const Window* const>(windows))};
  }

  void push(const Lanes<K>& x) {
    for (std::size_t l = 0; l < K; ++l) buffer.push_mirrored(l, x[l]);
  }

  void write_windows(const std::array<Window*, K>& windows) const {
    std::vector<Window> out = buffer.to_f64_buffers();
    for (std::size_t l = 0; l < K; ++l) *windows[l] = std::move(out[l]);
  }
};

// Pointers to the `buffer` windows of K states.
template <class S, std::size_t K>
std::array<Window*, K> windows_of(std::span<S* const, K> states) {
  std::array<Window*, K> w;
  for (std::size_t l = 0; l < K; ++l) w[l] = &states[l]->buffer;
  return w;
}
template <class S, std::size_t K>
std::array<const Window*, K> const_windows_of(std::span<S* const, K> states) {
  std::array<const Window*, K> w;
  for (std::size_t l = 0; l < K; ++l) w[l] = &states[l]->buffer;
  return w;
}

}  // namespace orvik::indicators::simd_indicators::window_lanes
