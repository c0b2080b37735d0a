#pragma once
// The volume oscillator in lanes: each lane runs the one-series loop
// (vosc::cycle) from a record of its own, its sums, multipliers and
// watches, so every lane's values are bit for bit those of the one-series
// calculation.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "fault.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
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

// The decisions of the last lane a kernel ran, for the next lane alike: the
// same volumes (one series' option lanes), counts, watches and run. Its
// windows then decide every bar as that lane's did, and take them as it
// took them, where each lane alone decided them again (sets of equal
// counts).
struct Replays {
  window_watch::Chunks::Script script;
  bool kept = false;
  const double* window = nullptr;
  std::uint64_t short_count = 0, long_count = 0;
  std::size_t run = 0;
  window_watch::Watches<2> watches;

  bool alike(const Lane<double>& lane, const double* at, std::size_t bars) const {
    if (!kept || at != window || lane.short_count != short_count || lane.long_count != long_count || bars != run)
      return false;
    for (std::size_t k = 0; k < 2; ++k) {
      const window_watch::Watch &x = lane.watches[k], &y = watches[k];
      if (std::bit_cast<std::uint64_t>(x.peak) != std::bit_cast<std::uint64_t>(y.peak) || x.quiet != y.quiet ||
          x.since.bars != y.since.bars)
        return false;
    }
    return true;
  }
  // The script to record the lane's decisions in.
  window_watch::Chunks::Script* keep(const Lane<double>& lane, const double* at, std::size_t bars) {
    script.steps.clear();
    script.events.clear();
    kept = true;
    window = at;
    short_count = lane.short_count;
    long_count = lane.long_count;
    run = bars;
    watches = lane.watches;
    return &script;
  }
};

// A lane's run through the one-series loop, whose values the lane's own
// (its sums, multipliers and watches) give bit for bit: that loop stores
// its averages and forms their quotients four to a vector, which pairs of
// lanes did a bar at a time (16 equal sets over 2,000 bars cost 1.09 times
// their separate calls in pairs), and keeps its two sums apart in registers,
// a short window summed in straight-line code. `window` is the lane's
// window start: its `long` volumes, then the run's. Its decisions are those
// of `replays` where alike, else kept there.
template <std::size_t Lines>
void alone(Lane<double>& lane, const double* window, const std::array<double*, Lines>& lines, std::size_t run,
           Replays* replays = nullptr) {
  ORVIK_ASSERT(lines[0] != nullptr, "a vosc lane without its main line");
  std::array<std::span<double>, 3> out{};
  for (std::size_t k = 0; k < Lines && k < out.size(); ++k)
    if (lines[k] != nullptr) out[k] = {lines[k], run};
  window_watch::Chunks::Script* record = nullptr;
  const window_watch::Chunks::Script* replay = nullptr;
  if (replays != nullptr) {
    if (replays->alike(lane, window, run)) replay = &replays->script;
    else record = replays->keep(lane, window, run);
  }
  const std::uint64_t l = lane.long_count;
  vosc::State st{lane.short_sum, lane.long_sum, lane.watches};
  vosc::cycle({window, l + run}, lane.short_count, l, st, out[0], lane.inv_short, lane.inv_long, out[1], out[2],
              record, replay);
  lane.short_sum = st.short_sum;
  lane.long_sum = st.long_sum;
  lane.watches = st.watches;
}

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

// Lane j's volume window holds its `long` values before its run. Every
// lane alone, through the one-series loop (`alone`): a window left without
// a nonzero volume has its sum taken afresh by its watch (exactly 0), as on
// the one-series path. Lanes of one series pass `replays` from lane to lane.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Replays* replays = nullptr) {
  const auto lines = lane_walk::lines_of<K, 3>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  for (std::size_t j = 0; j < K; ++j) alone<3>(*states[j], inputs[j][0].data(), lines[j], bars, replays);
}

// What the shared option-set frame uses (two_count_frames.hpp), but for its
// driver: by_option/vosc.cpp's hands each lane its whole run.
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
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::vosc_simd
