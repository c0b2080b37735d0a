#pragma once
// The Chaikin oscillator in lanes. A lane carries the line, both averages and
// its two factor pairs; it takes ad::increment (the product rounded before
// the addition, the one-series range guard), adds it to the line and moves
// both averages with the one-series step adosc::smooth. The averages round
// exactly as the one-series path does on the line they are given; only the
// line's unfused sum differs from it.
//
// Every bar is two fused operations on top of the line's addition, so lanes
// go through ema_simd::walk: several pairs at once, the fused operations one
// instruction on the x86-64-v3 level. Over option sets the line's
// increments read only the series: the group takes them once, a block of
// bars at a time, and the lanes read them as their one tap.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::adosc_simd {

template <class T>
struct Lane {
  T ad{}, short_ema{}, long_ema{};
  T short_weight{}, short_carry{}, long_weight{}, long_carry{};
  auto fields() { return std::tie(ad, short_ema, long_ema, short_weight, short_carry, long_weight, long_carry); }
};
using LaneState = Lane<double>;

// The lane record over K lanes at once, in both batch forms.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

// Pairs stepped at once: two keep both records and the bar's values in
// registers.
inline constexpr std::size_t kWidth = 2;

// One bar of a lane from the line's increment: adosc, short_ema, long_ema, ad.
template <class T>
inline std::array<T, 4> smooth(Lane<T>& s, const T& increment) {
  s.ad = increment + s.ad;
  const T k = adosc::smooth(s.ad, s.short_ema, s.long_ema, s.short_weight, s.short_carry, s.long_weight, s.long_carry);
  return {k, s.short_ema, s.long_ema, s.ad};
}

// Bars per block of shared increments over option sets: they stay in the
// first-level cache while every pair reads them.
inline constexpr std::size_t kBlock = 1024;

// K lanes over a run. Over assets (no lookback) every lane reads its own
// four series; over option sets (`Shared`) lane 0's bars serve all.
template <std::size_t K, bool Shared>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  lane_walk::LineList<K, 4> lines = lane_walk::lines_of<K, 4>(outputs);
  if constexpr (!Shared) {
    const auto taps = lane_walk::taps_of<K, 4>(
        inputs, [](std::size_t, std::size_t i, road_train::InList in) { return in[i].data(); });
    const auto step = [](auto& s, const auto& x) {
      return smooth(s, indicators::ad::increment(x[0], x[1], x[2], x[3]));
    };
    ema_simd::walk_main<1, kWidth, K, Lane>(taps, lines, states, run, step);
  } else {
    const double *high = inputs[0][0].data(), *low = inputs[0][1].data(), *close = inputs[0][2].data(),
                 *volume = inputs[0][3].data();
    std::vector<double> inc(std::min(run, kBlock));
    lane_walk::TapList<K, 1> taps;
    taps.fill({inc.data()});
    for (std::size_t from = 0; from < run; from += kBlock) {
      const std::size_t bars = std::min(kBlock, run - from);
      for (std::size_t t = 0; t < bars; ++t)
        inc[t] = indicators::ad::increment(high[from + t], low[from + t], close[from + t], volume[from + t]);
      ema_simd::walk_main<1, kWidth, K, Lane>(taps, lines, states, bars,
                                              [](auto& s, const auto& x) { return smooth(s, x[0]); });
      for (auto& lane : lines)
        for (double*& cell : lane)
          if (cell != nullptr) cell += bars;
    }
  }
}

// Where one lane (counts S and L, n bars) starts and what it writes, in both
// batch forms. The lanes take bars L − 1 .. n − 1. For S = L the short
// average has no cell for bar L − 1: the frame gives that line a spare
// leading cell for the lanes' first bar and drops it after the drive, so the
// lanes write every line in step.
inline frames::Layout<4> layout(std::uint64_t short_count, std::uint64_t long_count, std::size_t length,
                                indicator_types::OptionalOutputs flags) {
  const std::size_t main = length - long_count + 1;
  return {.warm_up = long_count - 1,
          .lookback = 0,
          .lengths = {main, indicator_types::selected(flags, 0) ? length - short_count : 0,
                      indicator_types::selected(flags, 1) ? main : 0,
                      indicator_types::selected(flags, 2) ? length : 0}};
}

// The warm-up on the one-series path, writing the short average and the line
// of its bars into their lines (given at final length, ending at the last bar).
inline LaneState seed(std::uint64_t short_count, std::uint64_t long_count, const indicator_types::Inputs<4>& in,
                      const frames::Lines<4>& lines) {
  const auto [s, l] = adosc::multipliers(short_count, long_count);
  const adosc::State v = adosc::State::init_state(in, short_count, long_count, lines[1], lines[3]);
  return {v.ad, v.short_ema, v.long_ema, s.first, s.second, l.first, l.second};
}

inline adosc::IndicatorState state(const LaneState& v) {
  return {{{v.short_weight, v.short_carry}, {v.long_weight, v.long_carry}}, {v.ad, v.short_ema, v.long_ema}};
}

// What the shared option-set frame uses (two_count_frames.hpp).
struct OptionFrames {
  // The counts of one option set; its factor pairs travel in its lane.
  struct Counts {
    std::uint64_t short_count;
    std::uint64_t long_count;
  };
  static constexpr std::size_t inputs = 4, outputs = 4;
  using LaneState = adosc_simd::LaneState;
  using IndicatorState = adosc::IndicatorState;
  using Params = Counts;
  static std::uint64_t min_length(const std::array<double, 2>& set) { return common::to_count(set[1]); }
  static constexpr auto valid_options = adosc::valid_options;
  static frames::Layout<4> layout(const Counts& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return adosc_simd::layout(p.short_count, p.long_count, length, flags);
  }
  static LaneState seed(const Counts& p, const indicator_types::Inputs<4>& in, const frames::Lines<4>& lines) {
    return adosc_simd::seed(p.short_count, p.long_count, in, lines);
  }
  static IndicatorState state(const Counts&, const indicator_types::Inputs<4>&, LaneState&& s) {
    return adosc_simd::state(s);
  }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<LaneState, K> states,
                  road_train::LaneParams<Counts, K>) {
    adosc_simd::run<K, true>(in, out, states);
  }
};

}  // namespace orvik::indicators::simd_indicators::adosc_simd
