#pragma once
// What the rolling extremes of both lane windows share: the lock-step one
// (multi_buffer/mirror_buffer.hpp, one period for all lanes) and the per-lane
// one (unsync_multi_buffer/mirror_buffer.hpp, each lane its own period) keep
// the same pair per lane, update it the same way on every bar and rescan a
// lane's window with the same scans.
#include <cstddef>
#include <span>
#include <utility>

#include "indicators/rolling_extreme_state.hpp"
#include "numeric/lanes.hpp"

namespace orvik::ring_buffer::lane_window_extremes {

using numeric::Counts;
using numeric::Lanes;
using numeric::Mask;

// The lanes' extremes, then their trails: bars since the bar that brought
// each extreme, 0 for the value pushed on the current bar.
template <std::size_t N>
using ExtremePair = std::pair<Lanes<N>, Counts<N>>;

// One bar for every lane at once, x being the values just pushed: x takes
// over where it is at least as extreme as the lane's extreme (so ties go to
// the newest value, and a NaN on either side never takes over), elsewhere
// the trail grows by one. Returns the lanes to rescan, those whose trail
// reaches their period; they are flagged before x takes over, so a lane whose
// old extreme has just left the window is rescanned even where x took over.
template <class Side, std::size_t N>
Mask<N> step(ExtremePair<N>& st, const Lanes<N>& x, const Counts<N>& period) {
  const Counts<N> t = st.second + 1;
  const Mask<N> rescan = t == period;
  const Mask<N> take = Side::at_least(x, st.first);
  st.first = select(take, x, st.first);
  st.second = select(take, Counts<N>::zero(), t);
  return rescan;
}

// Lane j's extreme and trail from its window (oldest first, the value just
// pushed last, which is also `newest`): with `blocks` the scan by blocks of 8
// from the oldest value (max::find_max_simd<8>, min::find_min_simd<8>), which
// reads the newest from the window; otherwise by
// single values from `newest` back to the oldest. On windows without NaN both
// give the same extreme and trail. An empty window, which no caller rescans,
// leaves `newest` with trail 0.
template <class Side, std::size_t N>
void rescan(ExtremePair<N>& st, std::size_t j, std::span<const double> window, double newest, bool blocks) {
  namespace re = indicators::rolling_extreme;
  if (window.empty()) {
    st.first.set(j, newest);
    st.second.set(j, 0);
    return;
  }
  const re::Found f = blocks ? re::find_blocks<Side, 8>(window) : re::find_backward<Side>(window, newest);
  st.first.set(j, f.second);
  st.second.set(j, window.size() - 1 - f.first);
}

}  // namespace orvik::ring_buffer::lane_window_extremes
