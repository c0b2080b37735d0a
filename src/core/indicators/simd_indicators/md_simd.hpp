#pragma once
// The mean-deviation asset lanes: the SMA's lane record (running sum and
// multiplier, taken afresh where the one-series sum is: window_watch.hpp),
// each lane stepped by the one-series routine over its own window, so every
// lane's values are bit for bit those of the one-series calculation.
//
// A bar reads its whole window, not a few taps, and the one-series routine
// already takes four neighbouring bars to a vector, their windows loaded
// where they lie; lanes side by side would first copy their windows into
// one interleaved buffer and then write each lane's cells one at a time,
// which cost more than they saved.
#include <cstddef>
#include <cstdint>

#include "indicators/md.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"

namespace orvik::indicators::simd_indicators::md_simd {

template <class T>
using Lane = sma_simd::Lane<T>;

// One run of K lanes under one period: lane j's input window holds `p`
// values before its run, line 0 takes the deviations, line 1 (where
// selected) the means.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, std::uint64_t p) {
  for (std::size_t j = 0; j < K; ++j) {
    Lane<double>& s = *states[j];
    s.sum = md::cycle_md(inputs[j][0], p, outputs[j][0], outputs[j][1], s.sum, s.multiplier, s.watch);
  }
}

// What the shared frames use (period_window_frames.hpp).
struct Frames {
  static constexpr std::size_t outputs = 2;
  template <class T>
  using Lane = md_simd::Lane<T>;
  using IndicatorState = indicators::md::IndicatorState;
  // The sum and multiplier of the simple moving average over the warm-up.
  static Lane<double> seed(const indicator_types::Inputs<1>& in, std::uint64_t p) {
    return sma_simd::Frames::seed(in, p);
  }
  static IndicatorState state(const indicator_types::Inputs<1>& in, std::uint64_t p, Lane<double>&& s) {
    return IndicatorState::make(in[0], p, s.sum, s.multiplier, s.watch);
  }
  // Every lane under one period: the asset frame's driver.
  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&& period) {
    md_simd::run<K>(in, out, states, period(0));
  }
};

}  // namespace orvik::indicators::simd_indicators::md_simd
