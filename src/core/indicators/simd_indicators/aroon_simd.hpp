#pragma once
// Aroon in lanes: a lane's record is its window's two trackers (the lows'
// minimum, the highs' maximum) with its period and multiplier 100 / period,
// walked with the sweeps of extreme_lanes.hpp. Both Aroon indicators and both
// batch forms run the same kernel; they differ in their lines
// (aroon::AroonLines, aroonosc::OscLines).
//
// A lane's window is the period + 1 bars ending at the current bar; its
// trails are the ages the lines score. On data without NaN every lane equals
// the one-series calculation bit for bit; windows holding a NaN are rescanned
// as extreme_lanes::Rescans says, which may settle elsewhere than the
// one-series scans.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/aroon.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::aroon_simd {

enum Input : std::size_t { kHigh = 0, kLow = 1 };

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T period{};
  T multiplier{};  // 100 / period, as the record keeps it
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(period, multiplier)); }
};

inline Lane<double> lane(const indicators::aroon::State& s, std::uint64_t period, double multiplier) {
  return {extreme_lanes::range(s), static_cast<double>(period), multiplier};
}
inline indicators::aroon::State state(const Lane<double>& l) {
  indicators::aroon::State s;
  extreme_lanes::put_range(l, s);
  return s;
}

// L: the indicator's lines.
template <class L>
struct Lines {
  template <std::size_t G>
  struct Kernel : extreme_lanes::LowHighKernel<G, kLow, kHigh> {
    using Base = extreme_lanes::LowHighKernel<G, kLow, kHigh>;
    using typename Base::T, typename Base::Hot, typename Base::Fed;
    using Base::Base;

    template <bool Ready>
    std::array<T, L::outputs> step(Lane<T>& r, Hot& h, std::size_t t, const std::array<T, 2>&,
                                   const Fed& f) const {
      this->sides.template step<Ready>(h, t, f[0], f[1], r);
      return L::values(indicators::aroon::score(r.period, r.low.trail, r.multiplier),
                       indicators::aroon::score(r.period, r.high.trail, r.multiplier));
    }
  };
};

// One run of a lane group: lane j's period is period(j); its input windows
// [high, low] hold period(j) bars before the run, so its windows of
// period(j) + 1 bars reach back to the run's first bar's.
template <class L, std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[i].data() + period(j);
  });
  extreme_lanes::walk<Lines<L>::template Kernel, K, Lane>(
      taps, lane_walk::lines_of<K, L::outputs>(outputs), states, lane_walk::run_of<K>(outputs),
      extreme_lanes::Spans{[&](std::size_t j) { return period(j) + 1; }, extreme_lanes::Rescans{}});
}

}  // namespace orvik::indicators::simd_indicators::aroon_simd
