#pragma once
// Williams %R in lanes: a lane's record is its two trackers (the lows'
// minimum, the highs' maximum), walked with the sweeps of extreme_lanes.hpp
// over windows of the lane's period, so a lane costs the same at any period.
//
// The take-over, trail and tie rules and the formula are the one-series
// step's (willr.hpp), so on finite data every lane equals the one-series
// calculation bit for bit, with one exception: the lanes take a window as
// flat when its signed range is below eps, the one-series path when its
// magnitude is. They differ only where a window's every low lies at least
// eps above its every high (0 here, the quotient there). Windows holding a
// NaN are rescanned by single values up to period 14, by blocks of 8 with
// the new value last beyond (extreme_lanes::Rescans).
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/willr.hpp"

namespace orvik::indicators::simd_indicators::willr_simd {

// The order of a lane's input windows and output lines.
enum Input : std::size_t { kHigh = 0, kLow = 1, kClose = 2 };
enum Line : std::size_t { kWillr = 0, kMin = 1, kMax = 2 };

// A lane: the lowest low and the highest high of its window.
template <class T>
using Lane = extreme_lanes::Range<T>;

inline indicators::willr::State state(const Lane<double>& l) {
  indicators::willr::State s;
  extreme_lanes::put_range(l, s);
  return s;
}

template <std::size_t G>
struct Kernel {
  using T = Lanes<G>;
  extreme_lanes::Sides<G> sides;
  using Hot = typename extreme_lanes::Sides<G>::Hot;
  using Fed = std::array<T, 2>;  // low, high

  template <class Args, class In, class Group>
  Kernel(const Args& args, std::size_t j, const In& in, const Group&)
      : sides(in[kLow], in[kHigh], extreme_lanes::spans_of<G>(args, j), extreme_lanes::scans_of<G>(args, j)) {}

  Hot start() const { return sides.start(); }
  Fed feed(Lane<T>&, std::size_t, const std::array<T, 3>& x) const { return {x[kLow], x[kHigh]}; }
  bool ready(const Hot& h, std::size_t t, const Fed& f) const { return sides.ready(h, t, f[0], f[1]); }
  template <bool Ready>
  std::array<T, 3> step(Lane<T>& r, Hot& h, std::size_t t, const std::array<T, 3>& x, const Fed& f) const {
    sides.template step<Ready>(h, t, f[0], f[1], r);
    const T range = r.high.extreme - r.low.extreme;
    const T eps = splat<T>(indicators::willr::kEps);
    return {indicators::willr::percent_r(x[kClose], r.high.extreme, range, range < eps), r.low.extreme,
            r.high.extreme};
  }
};

// One run of a group. Lane j's input windows [high, low, close] hold period(j) bars
// before the run; its lines [willr, min, max] one cell per bar, the optional
// ones null where not selected.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 3>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[i].data() + period(j);
  });
  extreme_lanes::walk<Kernel, K, Lane>(taps, lane_walk::lines_of<K, 3>(outputs), states,
                                          lane_walk::run_of<K>(outputs),
                                          extreme_lanes::Spans{period, extreme_lanes::Rescans{}});
}

}  // namespace orvik::indicators::simd_indicators::willr_simd
