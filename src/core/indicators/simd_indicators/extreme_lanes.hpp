#pragma once
// The rolling-extreme lanes' records and rescans: a one-series tracker as a
// lane record (`Track`, a window's two as a `Range`), and the scans a lane
// makes of a window holding a NaN. The extremes themselves come a piece of
// bars at a time as rows (extreme_rows.hpp), which keep the trackers' rules.
//
// A lane keeps the one-series tracker's rules (rolling_extreme_state.hpp): a
// bar takes over the extreme when at least as extreme (a tie goes to the new
// bar), and the window is rescanned on the bar its extreme leaves. On a
// window without NaN every scan gives its newest extreme; on one holding a
// NaN a lane scans as its indicator's one-series calculation does.
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "fault.hpp"
#include "indicators/rolling_extreme_state.hpp"

namespace orvik::indicators::simd_indicators::extreme_lanes {

using rolling_extreme::Found;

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

// ---- the scans of windows holding a NaN -------------------------------------

// How a lane rescans a window holding a NaN: as the one-series calculation
// of its indicator does, by single values in the side's direction
// (find_single) or by blocks of 4 or 8 (find_blocks). A NaN decides each
// scan differently, so a lane takes its indicator's one-series widths and
// equals the one-series calculation on such windows too.
enum class Scan : std::uint8_t { kSingle, kFours, kBlocks };

// An indicator's one-series widths by window span: single values up to
// `single`, blocks of 4 up to `fours`, of 8 past it.
struct Rescans {
  std::size_t single = 0;
  std::size_t fours = 0;
  constexpr Scan of(std::size_t span) const {
    return span <= single ? Scan::kSingle : span <= fours ? Scan::kFours : Scan::kBlocks;
  }
};

template <class Side>
Found rescan(Scan scan, std::span<const double> w) {
  switch (scan) {
    case Scan::kSingle: return rolling_extreme::find_single<Side>(w);
    case Scan::kFours: return rolling_extreme::find_blocks<Side, 4>(w);
    case Scan::kBlocks: return rolling_extreme::find_blocks<Side, 8>(w);
  }
  ORVIK_ASSERT(false, "unknown rolling-extreme lane scan");
  return {0, 0.0};
}

}  // namespace orvik::indicators::simd_indicators::extreme_lanes
