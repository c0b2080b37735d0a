#pragma once
// The SMA-envelope lanes: the SMA lanes' running sum and multiplier plus the
// band factor, walked with the one-series step and taken afresh where the
// one-series sum is (window_watch.hpp), so every lane's bands are bit for bit
// those of the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"
#include "indicators/smaenvelope.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::smaenvelope_simd {

template <class T>
struct Lane {
  T sum{};
  T multiplier{};  // 1 / period
  T factor{};      // percentage / 100
  auto fields() { return std::tie(sum, multiplier, factor); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// A bar's bands from its mean.
struct Bands {
  template <class R, class At, class T>
  static std::array<T, 3> of(const R& s, const At&, const T& mean) {
    return indicators::smaenvelope::bands(mean, s.factor);
  }
};

inline constexpr auto lane_step = [](auto& s, const auto& x) {
  return indicators::smaenvelope::step(s.sum, x[0], x[1], s.multiplier, s.factor);
};

// The lanes' walk of the sum. A lane whose window of three or fewer values
// is summed afresh at every bar runs alone through the one-series loop,
// which sums four such bars to an operation, where the lanes' walk took them
// a lane and a bar at a time and cost more than the one-series calls.
struct Watched : sma_simd::WatchedSum<Bands> {
  static void alone(Lane<double>& s, const std::array<const double*, 2>& at, const std::array<double*, 3>& lines,
                    std::size_t run) {
    s.sum = indicators::smaenvelope::run(at[1], s.period, lines, run, s.sum, {s.multiplier, s.factor}, s.watch);
  }
};

// Lane j's input windows hold period(j) values before its run; the lines
// are lower, middle, upper.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[0].data() + (i == 0 ? period(j) : 0);  // entering, leaving
  });
  lane_walk::watched<Watched, K, Lane>(
      taps, lane_walk::lines_of<K, 3>(outputs), states, lane_walk::run_of<K>(outputs), lane_step);
}

}  // namespace orvik::indicators::simd_indicators::smaenvelope_simd
