#pragma once
// What the rolling extremes of both lane windows share: the lock-step one
// (multi_buffer/mirror_buffer.hpp, one period for all lanes) and the per-lane
// one (unsync_multi_buffer/mirror_buffer.hpp, each lane its own period) keep
// the same pair per lane, update it the same way on every bar and rescan a
// lane's window with the same scans. The lane kernels of the indicators that
// track a window's extremes (stochrsi, fisher, chandelierexit, aroon) step
// and rescan their lanes' trackers through here too.
#include <cstddef>
#include <span>
#include <utility>

#include "indicators/missing_bars.hpp"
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

// The extremes and trails of a lanes' tracker record: an ExtremePair, or a
// record holding them as `extreme` and `trail` (the trackers' lane states
// of the indicators, extreme_states.hpp).
template <std::size_t N>
Lanes<N>& extremes(ExtremePair<N>& st) {
  return st.first;
}
template <std::size_t N>
Counts<N>& trails(ExtremePair<N>& st) {
  return st.second;
}
template <class R>
  requires requires(R& r) { r.extreme; r.trail; }
auto& extremes(R& st) {
  return st.extreme;
}
template <class R>
  requires requires(R& r) { r.extreme; r.trail; }
auto& trails(R& st) {
  return st.trail;
}

// One bar for every lane at once, x being the values just pushed: x takes
// over where it is at least as extreme as the lane's extreme (so ties go to
// the newest value, and a NaN on either side never takes over), elsewhere
// the trail grows by one. Returns the lanes to rescan, those whose trail
// reaches their period; they are flagged before x takes over, so a lane whose
// old extreme has just left the window is rescanned even where x took over.
template <class Side, class R, std::size_t N>
Mask<N> step(R& st, const Lanes<N>& x, const Counts<N>& period) {
  Lanes<N>& e = extremes(st);
  Counts<N>& trail = trails(st);
  const Counts<N> t = trail + 1;
  const Mask<N> rescan = t == period;
  const Mask<N> take = Side::at_least(x, e);
  e = select(take, x, e);
  trail = select(take, Counts<N>::zero(), t);
  return rescan;
}

// How a lane's window (oldest first, the bar's own value last) is rescanned
// where it holds no NaN; every scan gives the window's newest extreme there.
enum class Scan {
  backward,     // single values from the newest back to the oldest
  blocks,       // blocks of 8 from the oldest value (find_blocks<Side, 8>)
  then_newest,  // the values before the newest by blocks of 8, then the newest (find_with_newest)
};

// The extreme of `window` and its position: by `scan` on a window without
// NaN; on one holding a NaN, where `held` is given, by the scan of `held`
// for the window's length: the scans an indicator's one-series path takes
// (rolling_extreme::Scans), which alone decide what such a window gives, so
// that a lane keeps that path's values there too. The window must not be
// empty; `newest` is its last value.
template <class Side>
indicators::rolling_extreme::Found find(std::span<const double> window, double newest, Scan scan,
                                        const indicators::rolling_extreme::Scans* held) {
  namespace re = indicators::rolling_extreme;
  const auto size = static_cast<std::ptrdiff_t>(window.size());
  if (held != nullptr && indicators::missing_bars::next_nan(window.data(), 0, size) < size)
    return re::find<Side>(window, held->width(window.size()));
  switch (scan) {
    case Scan::backward: return re::find_backward<Side>(window, newest);
    case Scan::blocks: return re::find_blocks<Side, 8>(window);
    default:
      if (window.size() == 1) return {0, newest};
      return re::find_with_newest<Side>(window.first(window.size() - 1), newest);
  }
}

// Lane j's extreme and trail from its window (oldest first, the value just
// pushed last, which is also `newest`), found as find() finds them. An empty
// window, which no caller rescans, leaves `newest` with trail 0.
template <class Side, class R>
void rescan(R& st, std::size_t j, std::span<const double> window, double newest, Scan scan,
            const indicators::rolling_extreme::Scans* held = nullptr) {
  if (window.empty()) {
    extremes(st).set(j, newest);
    trails(st).set(j, 0);
    return;
  }
  const indicators::rolling_extreme::Found f = find<Side>(window, newest, scan, held);
  extremes(st).set(j, f.second);
  trails(st).set(j, window.size() - 1 - f.first);
}

// One bar of every lane (step) and the rescan of each lane it flags: lane
// j's window is window(j) (oldest first, x[j] last), scanned by scan(j)
// (and, holding a NaN, by `held` where given).
template <class Side, class R, std::size_t N, class WindowOf, class ScanOf>
void update(R& st, const Lanes<N>& x, const Counts<N>& period, WindowOf&& window, ScanOf&& scan,
            const indicators::rolling_extreme::Scans* held = nullptr) {
  const Mask<N> due = step<Side>(st, x, period);
  if (due.any())
    for (std::size_t j = 0; j < N; ++j)
      if (due.lane(j)) rescan<Side>(st, j, window(j), x[j], scan(j), held);
}

}  // namespace orvik::ring_buffer::lane_window_extremes
