#pragma once
// Rolling maximum and minimum of every lane of an UnsyncBuffer, each lane over
// its own period. The multi-option drivers of fisher and stochrsi push each
// lane's new value first and then call min and max with those values.
//
// A lane is rescanned only on the bar its extreme's trail reaches its period.
// The scan is chosen lane by lane from that lane's period: below 14 from the
// new value back to the oldest, from 14 on the block scan of 8 over the
// lane's window. On windows without NaN both give the same extreme and trail.
//
// Preconditions: every lane is in the mirror form, x[i] is the value just
// pushed into lane i, and a lane that is rescanned holds at least one value.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "numeric/lanes.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

namespace orvik::ring_buffer::unsync_multi_buffer::mirror_buffer {

using numeric::Counts;
using numeric::Lanes;
using multi_buffer::UnsyncBuffer;

// The lanes' extremes, then their trails (bars since each extreme's bar).
template <std::size_t N>
using ExtremePair = std::pair<Lanes<N>, Counts<N>>;

struct MinMaxBuffer {
  // Periods from this one on are rescanned in blocks of 8.
  static constexpr std::uint64_t block_scan_from = 14;

  template <std::size_t N>
  static ExtremePair<N> max(const UnsyncBuffer<N>& b, ExtremePair<N>& st, const Lanes<N>& x,
                            const Counts<N>& period) {
    const Counts<N> t = st.second + 1;
    const auto rescan = t == period;
    const auto take = st.first <= x;
    st.first = select(take, x, st.first);
    st.second = select(take, Counts<N>::zero(), t);
    if (rescan.any())
      for (std::size_t i = 0; i < N; ++i)
        if (rescan.lane(i)) rescan_lane<true>(b, st, x, period, i);
    return st;
  }

  template <std::size_t N>
  static ExtremePair<N> min(const UnsyncBuffer<N>& b, ExtremePair<N>& st, const Lanes<N>& x,
                            const Counts<N>& period) {
    const Counts<N> t = st.second + 1;
    const auto rescan = t == period;
    const auto take = x <= st.first;
    st.first = select(take, x, st.first);
    st.second = select(take, Counts<N>::zero(), t);
    if (rescan.any())
      for (std::size_t i = 0; i < N; ++i)
        if (rescan.lane(i)) rescan_lane<false>(b, st, x, period, i);
    return st;
  }

 private:
  template <bool IsMax, std::size_t N>
  static void rescan_lane(const UnsyncBuffer<N>& b, ExtremePair<N>& st, const Lanes<N>& x,
                          const Counts<N>& period, std::size_t i) {
    const std::uint64_t n = b.count[i];
    if (n == 0) {  // no caller rescans an empty lane
      st.first.set(i, x[i]);
      st.second.set(i, 0);
      return;
    }
    const std::span<const double> w = b.mirror_window(i);
    const bool blocks = period[i] >= block_scan_from;
    std::pair<std::size_t, double> f;
    if constexpr (IsMax) f = blocks ? indicators::max::find_max_simd<8>(w) : indicators::max::find_max_backward(w, x[i]);
    else f = blocks ? indicators::min::find_min_simd<8>(w) : indicators::min::find_min_backward(w, x[i]);
    st.first.set(i, f.second);
    st.second.set(i, n - 1 - f.first);
  }
};

}  // namespace orvik::ring_buffer::unsync_multi_buffer::mirror_buffer
