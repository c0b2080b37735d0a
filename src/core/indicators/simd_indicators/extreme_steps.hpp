#pragma once
// The bar of K rolling-extreme trackers held in lanes (max_simd::SimdState,
// min_simd::SimdState), for kernels that advance their lanes in lock step:
// every lane takes the bar by the tracker's own rule at once, as a
// compare and a select, and only the lanes whose extreme leaves the window
// with this bar rescan it, each over its own window.
//
// A rescan over a window without NaN finds the window's newest extreme
// whichever way it scans: single values back from the newest up to a span
// of 14, blocks of 8 with the bar's value last from 15 on. A window holding
// a NaN is rescanned with the scans the indicator's one-series calculation
// declares (rolling_extreme::Scans), which pick their own value there, so a
// lane gives the one-series extremes and trails on any data.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::extreme_steps {

// Spans up to this rescan by single values, longer ones by blocks of 8.
inline constexpr std::uint64_t kSingleUpTo = 14;

// One bar of K trackers of one side, x the lanes' new values: the lanes
// whose trail stands at `last` (their window's span less one) before the
// bar are noted, as their extreme leaves with it; every lane takes x where
// it is at least as extreme (a NaN never takes over), its trail growing
// otherwise; then each leaving lane, in lane order, takes rescan(j), the
// position and extreme of its window of last[j] + 1 values. This is the
// one-series tracker's step, lane by lane.
template <class Side, std::size_t K, class Rescan>
[[gnu::always_inline]] inline void advance(extreme_states::SimdState<Side, K>& t, const Lanes<K>& x,
                                           const Counts<K>& last, Rescan&& rescan) {
  const Mask<K> leaving = t.trail == last;
  const Mask<K> takes = Side::at_least(x, t.extreme);
  t.extreme = select(takes, x, t.extreme);
  t.trail = select(takes, Counts<K>::zero(), t.trail + 1);
  if (!any_set(leaving)) [[likely]]
    return;
  for (std::size_t j = 0; j < K; ++j) {
    if (!leaving.lane(j)) continue;
    const rolling_extreme::Found f = rescan(j);
    t.extreme.set(j, f.second);
    t.trail.set(j, last[j] - f.first);
  }
}

// The extreme of `window` (`span` values, oldest first, the bar's own value
// last) and its position, the newest on a tie. `clean`: the window holds no
// NaN; otherwise the one-series scans `scans` decide.
template <class Side>
rolling_extreme::Found rescan(const double* window, std::uint64_t span, bool clean, const rolling_extreme::Scans& scans) {
  const std::span<const double> w(window, span);
  if (span == 1) return {0, w[0]};
  if (!clean) return rolling_extreme::find<Side>(w, scans.width(span));
  if (span <= kSingleUpTo) return rolling_extreme::find_backward<Side>(w, w[span - 1]);
  return rolling_extreme::find_with_newest<Side>(w.first(span - 1), w[span - 1]);
}

// Which lanes' windows hold a NaN in either of two series, bar by bar, for
// lanes that each read series of their own (assets): per lane the bars left
// whose window holds the newest NaN seen, `span` at a NaN bar, one less at
// every later bar, so that a compare and a select a bar tell it.
template <std::size_t K>
class LaneGaps {
 public:
  // Lane l's windows reach `span(l)` values back; a(l) and b(l) point at
  // its first bar, which its input windows hold `span(l)` values after the
  // first they hold.
  template <class Span, class A, class B>
  LaneGaps(Span&& span, A&& a, B&& b) {
    span_ = Lanes<K>::gather([&](std::size_t l) { return static_cast<double>(span(l)); });
    left_ = Lanes<K>::gather([&](std::size_t l) { return before(a(l), b(l), span(l)); });
  }

  // The lanes whose window of this bar (values x and y) holds a NaN.
  [[gnu::always_inline]] Mask<K> next(const Lanes<K>& x, const Lanes<K>& y) {
    left_ = select((x != x) | (y != y), span_, left_ - 1.0);
    return left_ > Lanes<K>::zero();
  }

 private:
  // The count before the first bar: a NaN `i` values before it leaves
  // span - i windows from the first bar on.
  static double before(const double* a, const double* b, std::uint64_t span) {
    for (std::uint64_t i = 1; i < span; ++i)
      if (std::isnan(a[-static_cast<std::ptrdiff_t>(i)]) || std::isnan(b[-static_cast<std::ptrdiff_t>(i)]))
        return static_cast<double>(span - i + 1);
    return 0.0;
  }

  Lanes<K> span_;
  Lanes<K> left_;
};

// The same for lanes of one series (option sets), whose windows differ only
// in span: the bars since the series' newest NaN, one count for every lane,
// against each lane's span.
template <std::size_t K>
class SeriesGaps {
 public:
  // a and b point at the first bar, `reach` values after the first the
  // longest window holds.
  template <class Span>
  SeriesGaps(Span&& span, const double* a, const double* b, std::uint64_t reach) {
    span_ = Lanes<K>::gather([&](std::size_t l) { return static_cast<double>(span(l)); });
    age_ = static_cast<double>(reach);
    for (std::uint64_t i = 1; i <= reach; ++i)
      if (std::isnan(a[-static_cast<std::ptrdiff_t>(i)]) || std::isnan(b[-static_cast<std::ptrdiff_t>(i)])) {
        age_ = static_cast<double>(i - 1);
        break;
      }
  }

  [[gnu::always_inline]] Mask<K> next(double x, double y) {
    age_ = (x != x || y != y) ? 0.0 : age_ + 1.0;
    return Lanes<K>::splat(age_) < span_;
  }

 private:
  Lanes<K> span_;
  double age_ = 0.0;
};

}  // namespace orvik::indicators::simd_indicators::extreme_steps
