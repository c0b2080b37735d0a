#pragma once
// A FixedRingBuffer's working form for step loops: the same N values held in
// age order (newest first) and shifted by every push, so that every read of
// a step is at a fixed place. Where a ring's slot moves with its index, a
// loop must keep the ring (and, with it, often the whole state around it) in
// memory, and the state's recurrences then pass through memory every bar;
// the aged window lets the compiler keep a step's state in registers.
//
// A loop loads the window from its ring, pushes and reads with the ring's
// own operations (`push`, `ago`), and stores it back after the loop, which
// leaves the ring exactly as the same pushes into the ring itself would
// have: slots, index and count.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "ring_buffer/fixed_single_buffer/single_buffer.hpp"

namespace orvik::ring_buffer::fixed_single_buffer::aged_window {

using single_buffer::FixedRingBuffer;

template <class T, std::size_t N>
struct AgedWindow {
  static_assert(N >= 1);
  std::array<T, N> vals{};  // vals[k − 1]: the value written k pushes ago

  [[gnu::always_inline]] void push(const T& v) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((vals[N - 1 - I] = vals[N - 2 - I]), ...);
    }(std::make_index_sequence<N - 1>{});
    vals[0] = v;
  }

  // The value written k pushes ago, 1 <= k <= N.
  [[gnu::always_inline]] const T& ago(std::size_t k) const { return vals[k - 1]; }
};

// The ring's slots in age order: ago(k) of both agree for every k.
template <class T, std::size_t N>
AgedWindow<T, N> load(const FixedRingBuffer<T, N>& ring) {
  AgedWindow<T, N> w;
  for (std::size_t k = 1; k <= N; ++k) w.vals[k - 1] = ring.ago(k);
  return w;
}

// Back into the ring that `w` was loaded from, after `pushes` pushes.
template <class T, std::size_t N>
void store(const AgedWindow<T, N>& w, FixedRingBuffer<T, N>& ring, std::uint64_t pushes) {
  ring.index = (ring.index + pushes % N) % N;
  ring.count = ring.count + std::min<std::uint64_t>(pushes, N) >= N ? N : ring.count + pushes;
  for (std::size_t k = 1; k <= N; ++k) ring.vals[ring.index >= k ? ring.index - k : ring.index + N - k] = w.vals[k - 1];
}

}  // namespace orvik::ring_buffer::fixed_single_buffer::aged_window
