#pragma once
// The Klinger volume oscillator in lanes. A lane is kvo's running State with
// its factor pairs; every lane takes the one-series steps (kvo::force and
// kvo::smooth, three fused operations a bar), so every lane's values are bit
// for bit those of the one-series calculation.
//
// Over assets, a pair of lanes at a time over the whole run. Over option
// sets, the force's recurrence reads only the series, so every set of a group
// carries the same trend, accumulated range and previous bar (each run checks
// that they do): the group computes each bar's force once, a block of bars at
// a time, and each pair of lanes then only smooths it into its two averages.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "fault.hpp"
#include "indicators/kvo.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::kvo_simd {

template <class T>
struct Lane {
  T short_ema{}, long_ema{};
  T cm{}, trend{}, prev_hlc{}, prev_high{}, prev_low{};
  T short_weight{}, short_carry{}, long_weight{}, long_carry{};
  auto fields() {
    return std::tie(short_ema, long_ema, cm, trend, prev_hlc, prev_high, prev_low, short_weight, short_carry,
                    long_weight, long_carry);
  }
};

// A lane's two counts.
struct Counts {
  std::uint64_t short_count;
  std::uint64_t long_count;
};

// Where a lane of n bars starts and what it writes, in both batch forms: the
// lanes take bars l .. n − 1; the short average's first l − s cells are the
// warm-up's.
inline frames::Layout<3> layout(const Counts& c, std::size_t length, indicator_types::OptionalOutputs flags) {
  const std::size_t main = length - c.long_count;
  return {.warm_up = c.long_count,
          .lookback = 0,
          .lengths = {main, indicator_types::selected(flags, 0) ? length - c.short_count : 0,
                      indicator_types::selected(flags, 1) ? main : 0}};
}

// The one-series warm-up, writing its short averages into their line.
inline Lane<double> seed(const Counts& c, const indicator_types::Inputs<4>& in, const frames::Lines<3>& lines) {
  const kvo::State s = kvo::State::init_state(in, lines[0].size(), c.short_count, c.long_count, lines[1]);
  const auto [sm, lm] = kvo::multipliers(c.short_count, c.long_count);
  return {s.short_ema, s.long_ema, s.cm, s.trend, s.prev_hlc, s.prev_high, s.prev_low,
          sm.first, sm.second, lm.first, lm.second};
}

inline kvo::IndicatorState state(const Lane<double>& s) {
  return {{s.short_ema, s.long_ema, s.cm, s.trend, s.prev_hlc, s.prev_high, s.prev_low},
          {{s.short_weight, s.short_carry}, {s.long_weight, s.long_carry}}};
}

// The output cells of the G lanes of a pass from its first bar: line k of
// lane g at out[k][g], null where the line is not selected (the selection is
// the same for every lane).
template <std::size_t G>
using PassLines = std::array<std::array<double*, G>, 3>;

template <std::size_t G, std::size_t K>
PassLines<G> pass_lines(const lane_walk::LineList<K, 3>& lines, std::size_t first_lane, std::size_t from) {
  PassLines<G> out;
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t g = 0; g < G; ++g) {
      double* const cell = lines[first_lane + g][k];
      out[k][g] = cell == nullptr ? nullptr : cell + from;
    }
  return out;
}

// The oscillator and the selected averages of bar t.
template <std::size_t G>
inline void put_lines(const PassLines<G>& out, std::size_t t, const Lane<Lanes<G>>& s, const Lanes<G>& kvo) {
  ad_simd::put<G>(kvo, out[0].data(), t);
  if (out[1][0] != nullptr) ad_simd::put<G>(s.short_ema, out[1].data(), t);
  if (out[2][0] != nullptr) ad_simd::put<G>(s.long_ema, out[2].data(), t);
}

// One pass of G lanes over `run` bars of their own series, the whole step a
// bar. Flattened so that the lane-wise fused operations are inlined and the
// pair's record stays in registers.
template <std::size_t G>
[[gnu::flatten]] inline void assets_pass(Lane<double>* const* lanes, const ad_simd::LaneBars* bars,
                                         const PassLines<G>& out, std::size_t run) {
  Lane<Lanes<G>> s = lane_walk::gather<G, Lane>(lanes);
  for (std::size_t t = 0; t < run; ++t) {
    const Lanes<G> vf = kvo::force(s.cm, s.trend, s.prev_hlc, s.prev_high, s.prev_low,
                                   ad_simd::at<G>(bars, ad_simd::kHigh, t), ad_simd::at<G>(bars, ad_simd::kLow, t),
                                   ad_simd::at<G>(bars, ad_simd::kClose, t), ad_simd::at<G>(bars, ad_simd::kVolume, t));
    const Lanes<G> k =
        kvo::smooth(s.short_ema, s.long_ema, vf, s.short_weight, s.short_carry, s.long_weight, s.long_carry);
    put_lines<G>(out, t, s, k);
  }
  lane_walk::scatter<G, Lane>(s, lanes);
}

// Over assets: every lane reads its own bars (no lookback), a pair of lanes
// at a time over the whole run.
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<Lane<double>, K> states) {
  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  std::array<ad_simd::LaneBars, K> bars;
  for (std::size_t j = 0; j < K; ++j) {
    ORVIK_ASSERT(inputs[j].size() == 4, "kvo lane without its four input series");
    for (std::size_t i = 0; i < 4; ++i) bars[j][i] = inputs[j][i].data();
  }
  const lane_walk::LineList<K, 3> lines = lane_walk::lines_of<K, 3>(outputs);
  const std::size_t run = lane_walk::run_of<K>(outputs);
  // The averages' fused multiply-adds are instructions on the x86-64-v3
  // level.
  fma_chain::flattened([&] {
    for (std::size_t j = 0; j < K; j += G)
      assets_pass<G>(states.data() + j, bars.data() + j, pass_lines<G, K>(lines, j, 0), run);
  });
}

// Bars per block of shared forces over option sets: small enough to stay in
// the first-level cache while every pair of lanes reads it.
inline constexpr std::size_t kBlock = 1024;

namespace detail {

// The force's recurrence of two lanes agrees (a NaN agreeing with any NaN:
// payloads are not part of any result).
inline bool same_recurrence(const Lane<double>& a, const Lane<double>& b) {
  const double x[5] = {a.cm, a.trend, a.prev_hlc, a.prev_high, a.prev_low};
  const double y[5] = {b.cm, b.trend, b.prev_hlc, b.prev_high, b.prev_low};
  for (std::size_t i = 0; i < 5; ++i)
    if (!(x[i] == y[i] || (std::isnan(x[i]) && std::isnan(y[i])))) return false;
  return true;
}

}  // namespace detail

// One pass of G lanes over `bars` shared forces: only the averages move.
template <std::size_t G>
[[gnu::flatten]] inline void smooth_pass(Lane<double>* const* lanes, const double* vf, const PassLines<G>& out,
                                         std::size_t bars) {
  Lane<Lanes<G>> s = lane_walk::gather<G, Lane>(lanes);
  for (std::size_t t = 0; t < bars; ++t) {
    const Lanes<G> k = kvo::smooth(s.short_ema, s.long_ema, Lanes<G>::splat(vf[t]), s.short_weight, s.short_carry,
                                   s.long_weight, s.long_carry);
    put_lines<G>(out, t, s, k);
  }
  lane_walk::scatter<G, Lane>(s, lanes);
}

// Over option sets: all lanes stand at the same bar of lane 0's series and
// carry the same recurrence; the group's forces are computed once per block.
template <std::size_t K>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<Lane<double>, K> states) {
  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  const std::size_t run = lane_walk::run_of<K>(outputs);
  ORVIK_ASSERT(inputs[0].size() == 4, "kvo lane without its four input series");
  for (std::size_t j = 1; j < K; ++j)
    ORVIK_ASSERT(detail::same_recurrence(*states[0], *states[j]), "kvo option sets of one group at different bars");
  const double *high = inputs[0][0].data(), *low = inputs[0][1].data(), *close = inputs[0][2].data(),
               *volume = inputs[0][3].data();
  Lane<double> r = *states[0];  // the shared recurrence
  const lane_walk::LineList<K, 3> lines = lane_walk::lines_of<K, 3>(outputs);
  std::vector<double> vf(std::min(run, kBlock));
  for (std::size_t from = 0; from < run; from += kBlock) {
    const std::size_t bars = std::min(kBlock, run - from);
    for (std::size_t t = 0; t < bars; ++t)
      vf[t] = kvo::force(r.cm, r.trend, r.prev_hlc, r.prev_high, r.prev_low, high[from + t], low[from + t],
                         close[from + t], volume[from + t]);
    fma_chain::flattened([&] {
      for (std::size_t j = 0; j < K; j += G)
        smooth_pass<G>(states.data() + j, vf.data(), pass_lines<G, K>(lines, j, from), bars);
    });
  }
  for (std::size_t j = 0; j < K; ++j) {
    Lane<double>& s = *states[j];
    std::tie(s.cm, s.trend, s.prev_hlc, s.prev_high, s.prev_low) =
        std::tie(r.cm, r.trend, r.prev_hlc, r.prev_high, r.prev_low);
  }
}

// What the shared option-set frame uses (two_count_frames.hpp).
struct OptionFrames {
  static constexpr std::size_t inputs = 4, outputs = 3;
  using LaneState = Lane<double>;
  using IndicatorState = kvo::IndicatorState;
  using Params = Counts;
  static constexpr auto min_length = kvo::min_length;
  static constexpr auto valid_options = kvo::valid_options;
  static frames::Layout<3> layout(const Counts& c, std::size_t length, indicator_types::OptionalOutputs flags) {
    return kvo_simd::layout(c, length, flags);
  }
  static LaneState seed(const Counts& c, const indicator_types::Inputs<4>& in, const frames::Lines<3>& lines) {
    return kvo_simd::seed(c, in, lines);
  }
  static IndicatorState state(const Counts&, const indicator_types::Inputs<4>&, LaneState&& s) {
    return kvo_simd::state(s);
  }
  // The counts of one option set; its factor pairs travel in its lane.
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<LaneState, K> states,
                  road_train::LaneParams<Counts, K>) {
    run_options<K>(in, out, states);
  }
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::kvo_simd
