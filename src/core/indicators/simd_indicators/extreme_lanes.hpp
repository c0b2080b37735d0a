#pragma once
// The rolling-extreme lanes' records: a one-series tracker as a lane record
// (`Track`, a window's two as a `Range`). The extremes themselves come a
// piece of bars at a time as rows (extreme_rows.hpp), which keep the
// trackers' rules.
//
// A lane keeps the one-series tracker's rules (rolling_extreme_state.hpp): a
// bar takes over the extreme when at least as extreme (a tie goes to the new
// bar), and the window is rescanned on the bar its extreme leaves. On a
// window without NaN every scan gives its newest extreme; on one holding a
// NaN a lane scans as its indicator's one-series calculation does, with the
// scans its indicator declares (rolling_extreme::Scans).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "ring_buffer/lane_window_extremes.hpp"

namespace orvik::indicators::simd_indicators::extreme_lanes {

// ---- the lane record ------------------------------------------------------

// One lane's tracker: its extreme and trail, the trail (bars since the bar
// holding the extreme) counted in the number type so the record walks.
template <class T>
struct Track {
  T extreme{};
  T trail{};
  auto fields() { return std::tie(extreme, trail); }
};

namespace detail {
template <class Tracker>
struct SideOf;
template <class Side>
struct SideOf<rolling_extreme::Tracker<Side>> {
  using type = Side;
};
}  // namespace detail

// The side (Highest or Lowest) of a one-series tracker type.
template <class Tracker>
using SideOf = typename detail::SideOf<Tracker>::type;

template <class Side>
Track<double> track(const rolling_extreme::Tracker<Side>& t) {
  return {t.extreme(), static_cast<double>(t.trail)};
}

template <class Side>
rolling_extreme::Tracker<Side> tracker(const Track<double>& t) {
  rolling_extreme::Tracker<Side> r{};
  r.extreme() = t.extreme;
  r.trail = static_cast<std::uint64_t>(t.trail);
  return r;
}

// A lane's two trackers over a window: the lowest and the highest value.
template <class T>
struct Range {
  Track<T> low;
  Track<T> high;
  auto fields() { return std::tuple_cat(low.fields(), high.fields()); }
};

// The range of a core state holding min_state and max_state, and back.
template <class S>
Range<double> range(const S& s) {
  return {track(s.min_state), track(s.max_state)};
}
template <class S>
void put_range(const Range<double>& r, S& s) {
  s.min_state = tracker<rolling_extreme::Lowest>(r.low);
  s.max_state = tracker<rolling_extreme::Highest>(r.high);
}

// The range primed so that the first bar rescans its whole window of
// `span` values: the seeds (the first low and high) never reach an output.
inline Range<double> primed(double low, double high, std::size_t span) {
  const double lookback = static_cast<double>(span - 1);
  return {{low, lookback}, {high, lookback}};
}

// ---- the values of K lanes' trackers -------------------------------------

// The series K lanes track, bar by bar: lane l's value of step w at
// at[l][w], its window of p values ending there. Over option sets (Shared)
// every lane reads one series at one bar, so a bar is read once for the
// group; over assets each lane reads its own.
template <std::size_t K, bool Shared>
class LaneBars {
 public:
  explicit LaneBars(const std::array<const double*, K>& at) : at_(at) {}

  // Every lane's value `back` bars before step w.
  Lanes<K> bar(std::size_t w, std::size_t back = 0) const {
    if constexpr (Shared) return Lanes<K>::splat(at_[0][w - back]);
    else return Lanes<K>::gather([&](std::size_t l) { return at_[l][w - back]; });
  }

  // Lane l's window of p values ending at step w.
  std::span<const double> window(std::size_t l, std::size_t w, std::size_t p) const {
    return {at_[l] + w + 1 - p, p};
  }

 private:
  std::array<const double*, K> at_;
};

// The rescan of a lane's window of `period` values where it holds no NaN:
// single values from the newest back up to `straight`, past it the older
// values by blocks of 8 and then the newest (a window holding a NaN takes
// its indicator's one-series scans, ring_buffer::lane_window_extremes::find).
inline ring_buffer::lane_window_extremes::Scan rescan_of(std::uint64_t period, std::uint64_t straight) {
  using ring_buffer::lane_window_extremes::Scan;
  return period <= straight ? Scan::backward : Scan::then_newest;
}

}  // namespace orvik::indicators::simd_indicators::extreme_lanes
