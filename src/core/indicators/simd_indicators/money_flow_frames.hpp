#pragma once
// The batch frames of the windowed money-flow indicators over high, low,
// close and volume (chaikinmf, mfi): a period of p bars warms a lane up, its
// rings carry the past (no lookback), and the lanes keep every ring in the
// one-series layout, so a lane's final state is its state. A kernel X gives:
//   using IndicatorState (also the lane state); static constexpr std::size_t
//   outputs; static constexpr const char* kName;
//   static lengths(length, p, flags), seed(inputs, p, lines);
//   for assets: template <K> static advance(states, bars, lines, run);
//   for option sets: template <K> static advance(states, periods, series, lines, run).
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common.hpp"
#include "fault.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::money_flow_frames {

// Nothing is shared among the lanes: every lane's period is its ring's length.
template <class X>
struct AssetDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename X::IndicatorState, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // No lookback: the rings carry the past, the windows hold the run's bars.
    std::array<ad_simd::LaneBars, K> bars;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(in[j].size() == 4, X::kWithoutSeries);
      for (std::size_t s = 0; s < 4; ++s) bars[j][s] = in[j][s].data();
    }
    X::template advance<K>(states.data(), bars.data(), lane_walk::lines_of<K, X::outputs>(out),
                           lane_walk::run_of<K>(out));
  }
};

template <class X>
struct OptionDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename X::IndicatorState, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    // Every set stands at the same bar of the one series: lane 0's bars serve all.
    ORVIK_ASSERT(in[0].size() == 4, X::kWithoutSeries);
    ad_simd::LaneBars series;
    for (std::size_t s = 0; s < 4; ++s) series[s] = in[0][s].data();
    std::array<std::uint64_t, K> periods;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(params[j] != nullptr, X::kWithoutOptions);
      periods[j] = *params[j];
    }
    X::template advance<K>(states.data(), periods.data(), series, lane_walk::lines_of<K, X::outputs>(out),
                           lane_walk::run_of<K>(out));
  }
};

// What both frames share once the period count p is known.
template <class X>
struct Common {
  static constexpr std::size_t inputs = 4, options = 1, outputs = X::outputs;
  using LaneState = typename X::IndicatorState;
  using IndicatorState = typename X::IndicatorState;

  static frames::Layout<outputs> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = p, .lookback = 0, .lengths = X::lengths(length, p, flags)};
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<4>& in, const frames::Lines<outputs>& lines) {
    return X::seed(in, p, lines);
  }
  // The lanes kept every ring in the one-series layout.
  static IndicatorState state(std::uint64_t, const indicator_types::Inputs<4>&, LaneState&& s) { return std::move(s); }
};

template <class X>
struct AssetFrame : Common<X> {
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<4, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, X::min_length(options)); !ok) return types::fail(ok.error());
    if (!X::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    return common::to_count(options[0]);
  }
  static AssetDriver<X> driver(Settings, indicator_types::OptionalOutputs) { return {}; }
};

template <class X>
struct OptionFrame : Common<X> {
  using Params = std::uint64_t;  // one option set's period count

  static std::uint64_t min_length(const std::array<double, 1>& set) { return X::min_length(set); }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!X::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static OptionDriver<X> driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::money_flow_frames
