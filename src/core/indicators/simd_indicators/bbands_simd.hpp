#pragma once
// The Bollinger Bands lanes: the standard-deviation window of a lane with its
// band width, each bar's bands formed as the one-series step forms them, the
// sums taken afresh where the one-series sums are (window_watch.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/four_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"

namespace orvik::indicators::simd_indicators::bbands_simd {

template <class T>
struct Lane {
  T sum{};
  T sum_sq{};
  T multiplier{};  // 1 / period
  T std_dev{};     // the band width in deviations
  T count{};       // the period as a number
  T still_last{};  // the newest value, and how many of the newest values equal it
  T still_same{};
  auto fields() { return std::tie(sum, sum_sq, multiplier, std_dev, count, still_last, still_same); }
  window_watch::Watch watch;
};

// One option set, precomputed: the multi-asset driver value, and one lane's
// parameters in the multi-option form.
struct Params {
  double multiplier;  // 1.0 / period
  std::uint64_t period;
  double std_dev;
};

inline Lane<double> lane(const stddev::State& s, const Params& p) {
  return {s.sum, s.sum_sq, p.multiplier, p.std_dev, static_cast<double>(p.period), 0.0, 0.0, s.watch};
}

// A bar's [lower, middle, upper] from its moments.
struct Lines {
  template <class R, class T>
  static std::array<T, 3> lines(const R& s, const stddev::Moments<T>& m) {
    const bbands::Bands<T> b = bbands::bands(m, s.std_dev);
    return {b.lower, b.middle, b.upper};
  }
};

// Lines [lower, middle, upper] per lane, the sums taken afresh as the frame
// seeds them, each square rounded (`Rounded`, over assets) or fused (over
// option sets).
template <bool Rounded, std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  stddev_simd::still_before<K>(inputs, states, period);
  four_lanes::watched<stddev_simd::Stepped<stddev_simd::Walked<Rounded, Lines>>, K, Lane>(
      stddev_simd::window_taps<K>(inputs, period), lane_walk::lines_of<K, 3>(outputs), states,
      lane_walk::run_of<K>(outputs), [](auto& s, const auto& x) {
        const auto b = bbands::bands(stddev_simd::moments(s, x[0], x[1]), s.std_dev);
        return line_values<std::remove_cvref_t<decltype(x[0])>>(b.lower, b.middle, b.upper);
      });
}

// `run` as the drivers take it (frames::GroupDriver: groups of four lanes
// where the processor has vectors of four doubles, four_lanes::watched).
template <bool Rounded>
struct Kernel {
  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&& period) {
    bbands_simd::run<Rounded, K>(in, out, states, period);
  }
};

}  // namespace orvik::indicators::simd_indicators::bbands_simd
