#pragma once
// The volume oscillator in lanes: two running sums per lane, moved by the
// one-series step (vosc::step, two sma steps and the guarded quotient), so
// every lane's values are bit for bit those of the one-series calculation.
// The zero guard is a lane mask: the quotient is formed in every lane and
// +0.0 taken where the long average is zero.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/vosc.hpp"

namespace orvik::indicators::simd_indicators::vosc_simd {

template <class T>
struct Lane {
  T short_sum{};
  T long_sum{};
  T inv_short{};  // 1 / short
  T inv_long{};   // 1 / long
  auto fields() { return std::tie(short_sum, long_sum, inv_short, inv_long); }
};

// A lane's two counts.
struct Periods {
  std::uint64_t short_count;
  std::uint64_t long_count;
};

// Where a lane of n bars starts and what it writes, in both batch forms:
// the lanes take bars long .. n − 1, each input window holding the `long`
// values before its run; the short average's first long − short cells are
// the warm-up's.
inline frames::Layout<3> layout(const Periods& p, std::size_t length, indicator_types::OptionalOutputs flags) {
  const std::size_t main = length - p.long_count;
  return {.warm_up = p.long_count,
          .lookback = p.long_count,
          .lengths = {main, indicator_types::selected(flags, 0) ? length - p.short_count : 0,
                      indicator_types::selected(flags, 1) ? main : 0}};
}

// The seeded lane: the one-series warm-up over the first `long` volumes,
// whose short averages land in `short_line` (at its final length).
inline Lane<double> seed(const Periods& p, std::span<const double> volume, std::span<double> short_line) {
  const vosc::State s = vosc::State::init_state(p.short_count, p.long_count, volume, short_line);
  return {s.short_sum, s.long_sum, 1.0 / static_cast<double>(p.short_count),
          1.0 / static_cast<double>(p.long_count)};
}

inline vosc::IndicatorState state(const Periods& p, std::span<const double> volume, const Lane<double>& s) {
  return vosc::IndicatorState::make(volume, p.short_count, p.long_count, {s.short_sum, s.long_sum}, s.inv_short,
                                    s.inv_long);
}

// One pass of G lanes over `run` bars: lane g reads its entering volumes
// from taps[0][g], the short window's leaving ones from taps[1][g] and the
// long window's from taps[2][g]; line k of lane g goes to out[k][g] (null
// where the line is not selected, alike in every lane). Flattened so that
// the pair's record stays in registers.
template <std::size_t G>
[[gnu::flatten]] inline void pass(Lane<double>* const* lanes, const std::array<std::array<const double*, G>, 3>& taps,
                                  const std::array<std::array<double*, G>, 3>& out, std::size_t run) {
  Lane<Lanes<G>> s = lane_walk::gather<G, Lane>(lanes);
  const auto tap = [&](std::size_t i, std::size_t t) { return ad_simd::pair<G>(taps[i][0][t], taps[i][G - 1][t]); };
  const bool short_line = out[1][0] != nullptr, long_line = out[2][0] != nullptr;
  for (std::size_t t = 0; t < run; ++t) {
    const auto [v, short_avg, long_avg] =
        vosc::step(s.short_sum, s.long_sum, tap(0, t), tap(1, t), tap(2, t), s.inv_short, s.inv_long);
    ad_simd::put<G>(v, out[0].data(), t);
    if (short_line) ad_simd::put<G>(short_avg, out[1].data(), t);
    if (long_line) ad_simd::put<G>(long_avg, out[2].data(), t);
  }
  lane_walk::scatter<G, Lane>(s, lanes);
}

// Lane j's volume window holds periods(j).long_count values before its run:
// it reads the entering volume `long` values in, the short window's leaving
// one `long − short` in and the long window's at the window's start. A pair
// of lanes at a time over the whole run.
template <std::size_t K, class PeriodsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, PeriodsOf&& periods) {
  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  const lane_walk::LineList<K, 3> lines = lane_walk::lines_of<K, 3>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  for (std::size_t j = 0; j < K; j += G) {
    std::array<std::array<const double*, G>, 3> taps;
    std::array<std::array<double*, G>, 3> out;
    for (std::size_t g = 0; g < G; ++g) {
      const Periods p = periods(j + g);
      const double* window = inputs[j + g][0].data();
      taps[0][g] = window + p.long_count;
      taps[1][g] = window + (p.long_count - p.short_count);
      taps[2][g] = window;
      for (std::size_t k = 0; k < 3; ++k) out[k][g] = lines[j + g][k];
    }
    pass<G>(states.data() + j, taps, out, bars);
  }
}

// What the shared option-set frame uses (two_count_frames.hpp).
struct OptionFrames {
  static constexpr std::size_t inputs = 1, outputs = 3;
  using LaneState = Lane<double>;
  using IndicatorState = vosc::IndicatorState;
  using Params = Periods;
  static constexpr auto min_length = vosc::min_length;
  static constexpr auto valid_options = vosc::valid_options;
  static frames::Layout<3> layout(const Periods& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return vosc_simd::layout(p, length, flags);
  }
  static LaneState seed(const Periods& p, const indicator_types::Inputs<1>& in, const frames::Lines<3>& lines) {
    return vosc_simd::seed(p, in[0], lines[1]);
  }
  static IndicatorState state(const Periods& p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return vosc_simd::state(p, in[0], s);
  }
  // Each lane's periods travel in its parameters, its multipliers in its lane.
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<LaneState, K> states,
                  road_train::LaneParams<Periods, K> params) {
    vosc_simd::run<K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

}  // namespace orvik::indicators::simd_indicators::vosc_simd
