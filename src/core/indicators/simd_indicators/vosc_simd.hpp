#pragma once
// The volume oscillator in lanes: two running sums per lane, moved by the
// one-series step (vosc::step, two sma steps and the guarded quotient) and
// taken afresh where the one-series sums are (window_watch.hpp, a watch a
// window), so every lane's values are bit for bit those of the one-series
// calculation.
// The zero guard is a lane mask: the quotient is formed in every lane and
// +0.0 taken where the long average is zero.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/vosc.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::vosc_simd {

template <class T>
struct Lane {
  T short_sum{};
  T long_sum{};
  T inv_short{};     // 1 / short
  T inv_long{};      // 1 / long
  auto fields() { return std::tie(short_sum, long_sum, inv_short, inv_long); }
  std::uint64_t short_count = 0;
  std::uint64_t long_count = 0;
  window_watch::Watches<2> watches;  // the short window's, the long window's
};

// What the watched walk needs of a lane (lane_walk::watched): its taps are
// the volume entering and the volumes leaving the short and the long
// window, and both windows watch the volume.
struct Watched {
  static constexpr std::size_t windows = 2;
  static constexpr std::size_t values = 0;  // both windows take in tap 0's values
  static std::uint64_t span(const Lane<double>& s, std::size_t i) {
    return i == 0 ? s.short_count : s.long_count;
  }
  // The sums `due` names taken afresh from their windows after the bar, of
  // one lane or of a pair (lane_walk::PairTap), the counts from the lane's
  // own record.
  template <class T, class At, class Like>
  [[gnu::always_inline]] static std::array<T, 3> refresh(Lane<T>& s, const Lane<T>&, const At& at, unsigned due,
                                                         const Like& like) {
    if ((due & 1u) != 0) s.short_sum = vosc::afresh(at[1] + 1, span(like, 0));
    if ((due & 2u) != 0) s.long_sum = vosc::afresh(at[2] + 1, span(like, 1));
    return vosc::fresh(s.short_sum, s.long_sum, s.inv_short, s.inv_long);
  }
  // Every lane alone: the one-series loop stores its averages and forms
  // their quotients four to a vector, which pairs of lanes do a bar at a
  // time (16 equal sets over 2,000 bars cost 1.09 times their separate
  // calls in pairs).
  static constexpr bool always_alone = true;
  // A short window summed afresh at every bar: the one-series loop, whose
  // values the lane's step gives bit for bit. In pairs the walk took each
  // such bar as the step and then the refresh, every line of both lanes
  // going through the stack; the one-series loop keeps its two sums apart
  // in registers and sums the short window in straight-line code.
  template <std::size_t Lines>
  static void alone(Lane<double>& lane, const std::array<const double*, 3>& at,
                    const std::array<double*, Lines>& lines, std::size_t run) {
    ORVIK_ASSERT(lines[0] != nullptr, "a vosc lane without its main line");
    std::array<std::span<double>, 3> out{};
    for (std::size_t k = 0; k < Lines && k < out.size(); ++k)
      if (lines[k] != nullptr) out[k] = {lines[k], run};
    // Tap 2 is the lane's window start: its `long` volumes, then the run's.
    const std::uint64_t l = lane.long_count;
    vosc::State st{lane.short_sum, lane.long_sum, lane.watches};
    vosc::cycle({at[2], l + run}, lane.short_count, l, st, out[0], lane.inv_short, lane.inv_long, out[1], out[2]);
    lane.short_sum = st.short_sum;
    lane.long_sum = st.long_sum;
    lane.watches = st.watches;
  }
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
  return {s.short_sum,
          s.long_sum,
          1.0 / static_cast<double>(p.short_count),
          1.0 / static_cast<double>(p.long_count),
          p.short_count,
          p.long_count,
          s.watches};
}

inline vosc::IndicatorState state(const Periods& p, std::span<const double> volume, const Lane<double>& s) {
  return vosc::IndicatorState::make(volume, p.short_count, p.long_count, {s.short_sum, s.long_sum, s.watches},
                                    s.inv_short, s.inv_long);
}

inline constexpr auto lane_step = [](auto& s, const auto& x) {
  return vosc::step(s.short_sum, s.long_sum, x[0], x[1], x[2], s.inv_short, s.inv_long);
};

// Whether a lane's volumes are often 0 (a market that often does not
// trade), from its first 64 bars (a sample of a few hundred cost a series of
// 2,000 bars 2 %): its windows are then left without a trade every few bars
// and taken afresh there, at bars of its own, which in pairs are each the
// pair's step and then the pair taken apart for the lane's fresh sums. Asset
// lanes so run alone, through the one-series loop (on 60 % of bars without a
// trade, the pairs cost 1.11 times that; on a walk, 0.96-0.98); option
// lanes, over one series, stay in pairs, whose decisions read it once for
// both.
inline bool often_quiet(const double* volume, std::size_t bars) {
  const std::size_t n = std::min<std::size_t>(bars, 64);
  std::size_t zeros = 0;
  for (std::size_t t = 0; t < n; ++t) zeros += volume[t] == 0.0 ? 1 : 0;
  return 4 * zeros > n;
}

// Lane j's volume window holds periods(j).long_count values before its run:
// it reads the entering volume `long` values in, the short window's leaving
// one `long − short` in and the long window's at the window's start. One
// pass, the plain averages: a window left without a nonzero volume has its
// sum taken afresh by its watch (exactly 0), as on the one-series path.
template <std::size_t K, class PeriodsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, PeriodsOf&& periods, bool quiet_alone = false) {
  const auto taps = lane_walk::taps_of<K, 3>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    const Periods p = periods(j);
    const std::size_t at[3] = {p.long_count, p.long_count - p.short_count, 0};
    return in[0].data() + at[i];
  });
  const auto lines = lane_walk::lines_of<K, 3>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  if constexpr (K > 1) {
    if (quiet_alone && std::ranges::any_of(taps, [bars](const auto& at) { return often_quiet(at[0], bars); })) {
      for (std::size_t j = 0; j < K; ++j) Watched::alone<3>(*states[j], taps[j], lines[j], bars);
      return;
    }
  }
  main_lines::watched<1, Watched, K, Lane>(taps, lines, states, bars, lane_step);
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

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::vosc_simd
