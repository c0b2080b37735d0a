#pragma once
// The awesome oscillator lanes: a lane's two running sums, moved by the one-
// series step (ao::step). A median is a function of its bar alone, so the
// medians leaving the windows, 5 and 34 bars back, are taken again from the
// bars the lane's input windows hold before the run rather than from a ring;
// the ring of the saved state is rebuilt from the last 34 bars
// (ao::State::after). Every lane's values and state are bit for bit those of
// the one-series path.
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "indicators/ao.hpp"
#include "indicators/simd_indicators/lane_values.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::ao_simd {

template <class T>
struct Lane {
  T short_sum{};
  T long_sum{};
  auto fields() { return std::tie(short_sum, long_sum); }
};

// Lines [ao, short_sma, long_sma, medprice]; the input windows hold the 34
// bars before the run.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states) {
  namespace ao = indicators::ao;
  // Taps (high, low) of the bar entering, the bar 5 back and the bar 34 back.
  constexpr std::array<std::size_t, 3> at{ao::kLong, ao::kLong - ao::kShort, 0};
  const auto taps = lane_walk::taps_of<K, 6>(
      inputs, [&](std::size_t, std::size_t i, road_train::InList in) { return in[i % 2].data() + at[i / 2]; });
  lane_walk::walk<K, Lane>(taps, lane_walk::lines_of<K, 4>(outputs), states, lane_walk::run_of<K>(outputs),
                           [](auto& s, const auto& x) {
                             using T = std::remove_cvref_t<decltype(x[0])>;
                             const T m = ao::median_price(x[0], x[1]);
                             const auto a = ao::step(s, m, ao::median_price(x[2], x[3]), ao::median_price(x[4], x[5]),
                                                     splat<T>(ao::kShortMultiplier), splat<T>(ao::kLongMultiplier));
                             return line_values<T>(a.ao, a.short_avg, a.long_avg, m);
                           });
}

}  // namespace orvik::indicators::simd_indicators::ao_simd
