#pragma once
// The mirror layout of the lock-step buffer, which the multi-asset paths of
// stochrsi and fisher keep one lane per asset in, and the rolling maximum and
// minimum per lane over it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "numeric/lanes.hpp"
#include "ring_buffer/multi_buffer/multi_buffer.hpp"
#include "ring_buffer/multi_buffer/ring_buffer.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"

namespace orvik::ring_buffer::multi_buffer::mirror_buffer {

using numeric::Counts;
using numeric::Lanes;
using multi_buffer::MultiBuffer;
using single_buffer::generic_buffer::Buffer;

struct MirrorBuffer {
  // A mirror-layout buffer holding the views oldest first: each lane is the
  // view, capacity - L zeros, the view again and the zeros again, with
  // index = count = L (index 0 once full). The views must be equally long.
  template <std::size_t N>
  static MultiBuffer<double, N> from_slice(const std::array<std::span<const double>, N>& lanes,
                                           std::uint64_t capacity) {
    return detail::from_slice<double, N>(lanes, capacity, 2);
  }

  // One single-series Buffer per lane, in lane order, still in the mirror
  // layout: both halves of the lane and the shared positions.
  template <std::size_t N>
  static std::vector<Buffer<double>> to_single_buffers(const MultiBuffer<double, N>& b) {
    std::vector<Buffer<double>> out(N);
    for (std::size_t i = 0; i < N; ++i) out[i] = Buffer<double>{b.vals[i], b.index, b.capacity, b.count, b.prev_idx};
    return out;
  }
};

// The lanes' extremes, then their trails: bars since the bar that brought
// each extreme, 0 for the value pushed on the current bar.
template <std::size_t N>
using ExtremePair = std::pair<Lanes<N>, Counts<N>>;

// Rolling extremes of every lane of a mirror-layout buffer, one period for
// all lanes. Each bar the caller pushes the new lane vector with
// push_mirrored and then calls min and max with that same vector. A lane is
// rescanned only on the bar its extreme's trail reaches the period; the scan
// has width K: 1 walks from the new value back to the oldest, 8 runs the
// block scan over the buffer's window. On windows without NaN both give the
// same extreme and trail.
//
// Preconditions: capacity equals the period, the value was just pushed, and
// every trail is below the period.
struct MinMaxBuffer {
  // The width the drivers use for a period: 1 up to 14, 8 from 15 on.
  static constexpr std::size_t scan_width(std::uint64_t period) { return period - 1 < 14 ? 1 : 8; }

  template <std::size_t K, std::size_t N>
  static ExtremePair<N> max(const MultiBuffer<double, N>& b, ExtremePair<N>& st, const Lanes<N>& value,
                            std::uint64_t period) {
    static_assert(K == 1 || K == 8);
    const Counts<N> t = st.second + 1;
    const auto rescan = t == Counts<N>::splat(period);
    const auto take = st.first <= value;
    st.first = select(take, value, st.first);
    st.second = select(take, Counts<N>::zero(), t);
    if (rescan.any())
      for (std::size_t j = 0; j < N; ++j)
        if (rescan.lane(j)) rescan_lane<K, true>(b, st, value, j);
    return st;
  }

  template <std::size_t K, std::size_t N>
  static ExtremePair<N> min(const MultiBuffer<double, N>& b, ExtremePair<N>& st, const Lanes<N>& value,
                            std::uint64_t period) {
    static_assert(K == 1 || K == 8);
    const Counts<N> t = st.second + 1;
    const auto rescan = t == Counts<N>::splat(period);
    const auto take = value <= st.first;
    st.first = select(take, value, st.first);
    st.second = select(take, Counts<N>::zero(), t);
    if (rescan.any())
      for (std::size_t j = 0; j < N; ++j)
        if (rescan.lane(j)) rescan_lane<K, false>(b, st, value, j);
    return st;
  }

 private:
  template <std::size_t K, bool IsMax, std::size_t N>
  static void rescan_lane(const MultiBuffer<double, N>& b, ExtremePair<N>& st, const Lanes<N>& value,
                          std::size_t j) {
    if (b.count == 0) {  // no caller rescans before its first push
      st.first.set(j, value[j]);
      st.second.set(j, 0);
      return;
    }
    const std::span<const double> w = b.mirror_window(j);
    std::pair<std::size_t, double> f;
    if constexpr (IsMax) f = K == 1 ? indicators::max::find_max_backward(w, value[j]) : indicators::max::find_max_simd<8>(w);
    else f = K == 1 ? indicators::min::find_min_backward(w, value[j]) : indicators::min::find_min_simd<8>(w);
    st.first.set(j, f.second);
    st.second.set(j, b.count - 1 - f.first);
  }
};

}  // namespace orvik::ring_buffer::multi_buffer::mirror_buffer
