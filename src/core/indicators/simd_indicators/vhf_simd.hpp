#pragma once
// The vertical horizontal filter in lanes: a lane's record is its window's
// two trackers and its running sum of changes, walked with the sweeps of
// extreme_lanes.hpp (both sides over the lane's own series), with the
// one-series arithmetic (vhf::advance_sum, vhf::value), so on windows without
// NaN every lane is the one-series calculation bit for bit; windows holding
// a NaN are rescanned as the Donchian lanes' are (single values up to period
// 14, the older values by blocks of 8 and then the new one past it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/vhf.hpp"

namespace orvik::indicators::simd_indicators::vhf_simd {

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T sum{};  // the changes of the current bar's window
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(sum)); }
};

inline Lane<double> lane(const indicators::vhf::State& s) { return {extreme_lanes::range(s), s.sum}; }
inline indicators::vhf::State state(const Lane<double>& l) {
  indicators::vhf::State s;
  extreme_lanes::put_range(l, s);
  s.sum = l.sum;
  return s;
}

// Taps: the bar, the bar before it, and the two values whose change leaves
// the sum (period + 1 and period bars back).
enum Tap : std::size_t { kBar = 0, kPrev = 1, kLeavingNewer = 2, kLeavingOlder = 3 };

template <std::size_t G>
struct Kernel {
  using T = Lanes<G>;
  using Sides = extreme_lanes::Sides<G>;
  using Hot = typename Sides::Hot;
  using Fed = T;
  Sides sides;

  template <class Args, class In, class Group>
  Kernel(const Args& args, std::size_t j, const In& in, const Group&)
      : sides(in[kBar], in[kBar], extreme_lanes::spans_of<G>(args, j), extreme_lanes::scans_of<G>(args, j)) {}

  Hot start() const { return sides.start(); }
  Fed feed(Lane<T>&, std::size_t, const std::array<T, 4>& x) const { return x[kBar]; }
  bool ready(const Hot& h, std::size_t t, const Fed& x) const { return Sides::ready(h, t, x, x); }
  template <bool Ready>
  std::array<T, 1> step(Lane<T>& r, Hot& h, std::size_t t, const std::array<T, 4>& x, const Fed&) const {
    sides.template step<Ready>(h, t, x[kBar], x[kBar], r);
    r.sum = indicators::vhf::advance_sum(r.sum, x[kBar], x[kPrev], x[kLeavingNewer] - x[kLeavingOlder]);
    return {indicators::vhf::value(r.high.extreme, r.low.extreme, r.sum)};
  }
};

// One run of a lane group: lane j's period is period(j), its input window
// holds period(j) + 1 values before the run, its line one cell per bar.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 4>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    const std::size_t p = period(j);
    const std::size_t back[] = {p + 1, p, 1, 0};  // positions of the taps before the run's first bar
    return in[0].data() + back[i];
  });
  extreme_lanes::walk<Kernel, K, Lane>(taps, lane_walk::lines_of<K, 1>(outputs), states,
                                       lane_walk::run_of<K>(outputs),
                                       extreme_lanes::Spans{period, extreme_lanes::Rescans{}});
}

}  // namespace orvik::indicators::simd_indicators::vhf_simd
