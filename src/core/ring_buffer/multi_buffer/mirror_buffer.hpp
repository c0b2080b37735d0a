#pragma once
// The mirror layout of the lock-step buffer and the rolling maximum and
// minimum per lane over it: lane windows of the ring-buffer family for C++
// callers that advance one series per lane together (assets, say) over one
// period: the multi-asset frames of stochrsi and fisher keep their lanes'
// windows and trackers here. The Python-facing lanes of those and the other
// rolling extremes take their extremes from extreme_rows.hpp (rows of van
// Herk / Gil-Werman blocks), which costs a fraction of the rescans, with the
// same values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "indicators/rolling_extreme_state.hpp"
#include "numeric/lanes.hpp"
#include "ring_buffer/lane_window_extremes.hpp"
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

using lane_window_extremes::ExtremePair;

// Rolling extremes of every lane of a mirror-layout buffer, one period for
// all lanes. Each bar the caller pushes the new lane vector with
// push_mirrored and then calls min and max with that same vector. A lane is
// rescanned only on the bar its extreme's trail reaches the period; the scan
// has width K: 1 walks from the new value back to the oldest, 8 runs the
// block scan over the buffer's window. On windows without NaN both give the
// same extreme and trail. A caller that must give its indicator's one-series
// values on windows holding a NaN too hands over that path's scans (`held`),
// which rescan such windows instead.
//
// The trackers are an ExtremePair or a record with `extreme` and `trail`
// lanes (the indicators' min_simd / max_simd lane states); both calls
// update them in place and return them.
//
// Preconditions: capacity equals the period, the value was just pushed, and
// every trail is below the period.
struct MinMaxBuffer {
  // The scan width for a period: single values up to 14, blocks of 8 from
  // 15 on.
  static constexpr std::size_t scan_width(std::uint64_t period) { return period - 1 < 14 ? 1 : 8; }

  template <std::size_t K, class R, std::size_t N>
  static R max(const MultiBuffer<double, N>& b, R& st, const Lanes<N>& value, std::uint64_t period,
               const indicators::rolling_extreme::Scans* held = nullptr) {
    return update<K, indicators::rolling_extreme::Highest>(b, st, value, period, held);
  }

  template <std::size_t K, class R, std::size_t N>
  static R min(const MultiBuffer<double, N>& b, R& st, const Lanes<N>& value, std::uint64_t period,
               const indicators::rolling_extreme::Scans* held = nullptr) {
    return update<K, indicators::rolling_extreme::Lowest>(b, st, value, period, held);
  }

 private:
  template <std::size_t K, class Side, class R, std::size_t N>
  static R update(const MultiBuffer<double, N>& b, R& st, const Lanes<N>& value, std::uint64_t period,
                  const indicators::rolling_extreme::Scans* held) {
    static_assert(K == 1 || K == 8, "the lock-step extremes scan by single values or blocks of 8");
    constexpr auto scan = K == 8 ? lane_window_extremes::Scan::blocks : lane_window_extremes::Scan::backward;
    lane_window_extremes::update<Side>(
        st, value, Counts<N>::splat(period), [&](std::size_t j) { return b.mirror_window(j); },
        [](std::size_t) { return scan; }, held);
    return st;
  }
};

}  // namespace orvik::ring_buffer::multi_buffer::mirror_buffer
