#pragma once
// Volume oscillator: how far a short simple average of volume stands above a
// long one, in percent of the long one. Both averages are running sums moved
// by the sma step (the entering value less the leaving one, then added) and
// scaled by 1 / period; each sum is taken afresh from its window where a
// volume far larger than the rest has left it (window_watch.hpp, a watch a
// window), and streaming, one whole call and every lane take the same bars,
// so they give the same bits. No fused operation anywhere.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "indicators/sma.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::vosc {

// ((short − long) × 100) / long, in that order; a long average equal to 0.0
// (either sign) gives +0.0, a NaN one NaN. No epsilon.
template <class T>
inline T value(const T& short_avg, const T& long_avg) {
  const T zero = numeric::splat<T>(0.0);
  const T q = ((short_avg - long_avg) * numeric::splat<T>(100.0)) / long_avg;
  return numeric::select(long_avg == zero, zero, q);
}

// An average over a window without a nonzero volume (`traded` false; each
// path knows it exactly, window_age.hpp) is exactly 0, whatever residue its
// running sum kept from the volumes that left; a NaN stays NaN.
template <class T, class M>
inline T exact_average(const T& average, const M& traded) {
  return numeric::select(traded, average, average - average);
}

// One bar: both sums take the entering volume and give up their leaving
// ones; returns (vosc, short average, long average).
template <class T>
inline std::array<T, 3> step(T& short_sum, T& long_sum, const T& entering, const T& short_leaving,
                             const T& long_leaving, const T& inv_short, const T& inv_long) {
  const T short_avg = sma::step(short_sum, entering, short_leaving, inv_short);
  const T long_avg = sma::step(long_sum, entering, long_leaving, inv_long);
  return {value(short_avg, long_avg), short_avg, long_avg};
}

// The lines from sums just taken afresh from their windows: a window without
// a nonzero volume sums to exactly 0 then, so the exact averages are the
// plain ones.
template <class T>
inline std::array<T, 3> fresh(const T& short_sum, const T& long_sum, const T& inv_short, const T& inv_long) {
  const T short_avg = inv_short * short_sum;
  const T long_avg = inv_long * long_sum;
  return {value(short_avg, long_avg), short_avg, long_avg};
}

// A window's sum taken afresh: its values added from 0.0, oldest first, as
// the seed adds them. Of one series (a pointer) or of a pair of lanes
// (lane_walk::PairTap), lane by lane.
template <class P>
inline auto afresh(const P& window, std::uint64_t count) {
  return sma::sum_of(window, count);
}

// The same where a window may hold no nonzero volume: `short_traded` and
// `long_traded` tell whether each, after the bar, holds one. Only a bar
// without volume ends a window without one, so runs without one take the
// step above.
template <class T, class M>
inline std::array<T, 3> step(T& short_sum, T& long_sum, const T& entering, const T& short_leaving,
                             const T& long_leaving, const T& inv_short, const T& inv_long, const M& short_traded,
                             const M& long_traded) {
  const T short_avg = exact_average(sma::step(short_sum, entering, short_leaving, inv_short), short_traded);
  const T long_avg = exact_average(sma::step(long_sum, entering, long_leaving, inv_long), long_traded);
  return {value(short_avg, long_avg), short_avg, long_avg};
}

struct State {
  double short_sum = 0.0;  // of the last `short` volumes
  double long_sum = 0.0;   // of the last `long` volumes
  // What each sum took in since it was last taken afresh: the short
  // window's, then the long window's.
  window_watch::Watches<2> watches;

  // The sums over the first `long` volumes: the short sum adds the first
  // `short` of them, then moves by the sma step (taken afresh where its
  // watch says); from bar `short` on the short average of each bar lands in
  // `head` (its cells end with the series' last bar; an empty head takes
  // nothing). Needs 1 ≤ short ≤ long ≤ the series' length; checks nothing.
  static State init_state(std::uint64_t short_count, std::uint64_t long_count, std::span<const double> volume,
                          std::span<double> head);

  // The watches of sums just taken from the `long` volumes of `window`.
  static window_watch::Watches<2> seeded(std::uint64_t short_count, std::span<const double> window);

  ORVIK_JSON_RECORD(State, short_sum, long_sum, watches)
};

// Bars long .. V − 1 of `volume` (V its length) into cell i − long of each
// non-empty line; nothing when V ≤ long. The windows' decisions go into
// `record` where given, or are those of `replay`, recorded by a walk over
// the same volumes with the same counts, watches and V.
void cycle(std::span<const double> volume, std::uint64_t short_count, std::uint64_t long_count, State& state,
           std::span<double> vosc, double inv_short, double inv_long, std::span<double> short_sma,
           std::span<double> long_sma, window_watch::Chunks::Script* record = nullptr,
           const window_watch::Chunks::Script* replay = nullptr);

struct IndicatorState {
  std::vector<double> volume;  // the last `long` volumes, oldest first
  State state;
  std::pair<double, double> multipliers;       // (1 / short, 1 / long)
  std::pair<std::uint64_t, std::uint64_t> periods;  // (short, long)

  // The frames build their states with this: `volume` becomes a copy of the
  // last `long` values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t short_count, std::uint64_t long_count,
                             const State& state, double inv_short, double inv_long);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: the streaming step pairs each new bar
  // with the volumes `short` and `long` places before it, so `volume` must
  // hold exactly `long` ≥ 1 values and 1 ≤ short ≤ long.
  std::optional<std::string> validate() const;
  // A state saved without watches: its windows' own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, volume, state, multipliers, periods)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 2;

// The option test of every form: a short period of at least 1 below the long
// one, written so that a NaN in either fails it (a NaN long period would
// count as 0 and the lanes would read before their windows; a NaN short one
// would make an infinite multiplier).
inline bool valid_options(const std::array<double, kOptions>& options) {
  return common::valid_period(options[0]) && options[0] < options[1];
}

// The shortest series the options accept, long + 1 saturating.
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  return common::sat_add(common::to_count(options[1]), 1);
}

// Outputs: vosc (n − long values, bars long .. n − 1), then, each when its
// flag is set, short_sma (n − short values, bars short .. n − 1) and
// long_sma (as vosc).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::vosc
