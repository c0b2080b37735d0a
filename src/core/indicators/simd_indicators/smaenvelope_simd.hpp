#pragma once
// The SMA-envelope lanes: the SMA lanes' running sum and multiplier plus the
// band factor, walked with the one-series step, so every lane's bands are
// bit for bit those of the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/smaenvelope.hpp"

namespace orvik::indicators::simd_indicators::smaenvelope_simd {

template <class T>
struct Lane {
  T sum{};
  T multiplier{};  // 1 / period
  T factor{};      // percentage / 100
  auto fields() { return std::tie(sum, multiplier, factor); }
};

// Lane j's input windows hold period(j) values before its run; the lines
// are lower, middle, upper.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[0].data() + (i == 0 ? period(j) : 0);  // entering, leaving
  });
  lane_walk::walk<K, Lane>(taps, lane_walk::lines_of<K, 3>(outputs), states, lane_walk::run_of<K>(outputs),
                           [](auto& s, const auto& x) {
                             return indicators::smaenvelope::step(s.sum, x[0], x[1], s.multiplier, s.factor);
                           });
}

}  // namespace orvik::indicators::simd_indicators::smaenvelope_simd
