#pragma once
// The Chaikin oscillator in lanes. A lane is the whole adosc::IndicatorState
// (its factor pairs and its running State).
//
// The work of a run goes in two stages:
//   1. the line's increments (ad::increment: the product rounded before the
//      addition, the one-series range guard): over assets a pair of lanes per
//      vector pass; over option sets once per bar for the whole group, since
//      every set stands at the same bar of the one series;
//   2. lane by lane, the line and both averages with the one-series step
//      adosc::smooth. Its two fused operations are a library call per lane on
//      the baseline target, and the three recurrences of a lane depend on
//      nothing else, so each lane runs alone with its values in registers
//      (pairs of lanes in vectors would only add shuffles around the calls).
// The averages therefore round exactly as the one-series path does on the
// line they are given; only the line's unfused sum differs from it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fault.hpp"
#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::adosc_simd {

using LaneState = adosc::IndicatorState;

// Bars per block over assets: a pair's increments stay in the first-level
// cache while both lanes read them.
inline constexpr std::size_t kBlock = 1024;

// One lane's output cells from the block's first bar, in the order adosc,
// short_ema, long_ema, ad; null where the lane writes no such line.
using LaneLines = std::array<double*, 4>;

// Stage 2 for one lane over `bars` bars whose increments are `inc`.
inline void smooth_lane(LaneState& lane, const double* inc, const LaneLines& out, std::size_t bars) {
  const auto& [s, l] = lane.multipliers;
  adosc::State v = lane.state;
  if (out[1] == nullptr && out[2] == nullptr && out[3] == nullptr) {
    for (std::size_t t = 0; t < bars; ++t) {
      v.ad = inc[t] + v.ad;
      out[0][t] = adosc::smooth(v.ad, v.short_ema, v.long_ema, s.first, s.second, l.first, l.second);
    }
  } else {
    for (std::size_t t = 0; t < bars; ++t) {
      v.ad = inc[t] + v.ad;
      out[0][t] = adosc::smooth(v.ad, v.short_ema, v.long_ema, s.first, s.second, l.first, l.second);
      if (out[1] != nullptr) out[1][t] = v.short_ema;
      if (out[2] != nullptr) out[2][t] = v.long_ema;
      if (out[3] != nullptr) out[3][t] = v.ad;
    }
  }
  lane.state = v;
}

// The increments of lanes[0 .. G − 1] over `bars` bars into inc[j].
template <std::size_t G>
void increments_pass(const ad_simd::LaneBars* bars, double* const* inc, std::size_t count) {
  for (std::size_t t = 0; t < count; ++t) {
    const Lanes<G> x = indicators::ad::increment(ad_simd::at<G>(bars, ad_simd::kHigh, t),
                                                 ad_simd::at<G>(bars, ad_simd::kLow, t),
                                                 ad_simd::at<G>(bars, ad_simd::kClose, t),
                                                 ad_simd::at<G>(bars, ad_simd::kVolume, t));
    ad_simd::put<G>(x, inc, t);
  }
}

// K lanes over a run. Over assets, a pair of lanes at a time over the whole
// run, a block of increments at a time, so that a pass streams only its two
// lanes' series; over option sets (`Shared`: every lane reads lane 0's bars)
// the increments of the whole run first, once for the group, then each lane
// over the whole run.
template <std::size_t K, bool Shared>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneState, K> states) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  const lane_walk::LineList<K, 4> lines = lane_walk::lines_of<K, 4>(outputs);
  constexpr std::size_t Sets = Shared ? 1 : K;  // lanes with bars of their own
  std::array<ad_simd::LaneBars, Sets> bars;
  for (std::size_t j = 0; j < Sets; ++j) {
    ORVIK_ASSERT(inputs[j].size() == 4, "adosc lane without its four input series");
    for (std::size_t s = 0; s < 4; ++s) bars[j][s] = inputs[j][s].data();
  }

  if constexpr (Shared) {
    std::vector<double> inc(run);
    double* const cells[1] = {inc.data()};
    increments_pass<1>(bars.data(), cells, run);
    for (std::size_t j = 0; j < K; ++j) smooth_lane(*states[j], inc.data(), lines[j], run);
  } else {
    constexpr std::size_t G = std::min(K, lane_walk::kPass);
    const std::size_t block = std::min(run, kBlock);
    std::vector<double> storage(G * block);
    std::array<double*, G> inc;
    for (std::size_t g = 0; g < G; ++g) inc[g] = storage.data() + g * block;
    for (std::size_t j = 0; j < K; j += G) {
      for (std::size_t from = 0; from < run; from += block) {
        const std::size_t count = std::min(block, run - from);
        std::array<ad_simd::LaneBars, G> at;
        for (std::size_t g = 0; g < G; ++g)
          for (std::size_t s = 0; s < 4; ++s) at[g][s] = bars[j + g][s] + from;
        increments_pass<G>(at.data(), inc.data(), count);
        for (std::size_t g = 0; g < G; ++g) {
          LaneLines out;
          for (std::size_t k = 0; k < 4; ++k)
            out[k] = lines[j + g][k] == nullptr ? nullptr : lines[j + g][k] + from;
          smooth_lane(*states[j + g], inc[g], out, count);
        }
      }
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
  return {adosc::multipliers(short_count, long_count),
          adosc::State::init_state(in, short_count, long_count, lines[1], lines[3])};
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
  static IndicatorState state(const Counts&, const indicator_types::Inputs<4>&, LaneState&& s) { return s; }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<LaneState, K> states,
                  road_train::LaneParams<Counts, K>) {
    adosc_simd::run<K, true>(in, out, states);
  }
};

}  // namespace orvik::indicators::simd_indicators::adosc_simd
