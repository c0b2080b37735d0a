#pragma once
// Volume-weighted moving average: the closes of the last p bars, each weighted
// by its bar's volume. Two running sums carry the window, each bar adding the
// entering bar and removing the leaving one; each is taken afresh from the
// window where a value far larger than the rest has left it
// (window_watch.hpp: the sums hold values of two scales, so each has its
// watch), and the one-series path, streaming and every lane go through the
// same step and take the same bars afresh.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::vwma {

// The sums over the current window.
struct State {
  double sum = 0.0;      // close times volume
  double vol_sum = 0.0;  // volume
  // What each sum took in since it was last taken afresh: `sum`'s, then
  // `vol_sum`'s.
  window_watch::Watches<2> watches;

  // Seeded over the first `period` bars, one bar at a time in order.
  static State init_state(std::span<const double> close, std::span<const double> volume, std::uint64_t period);

  // The watches of sums just taken from the windows (of one length).
  static window_watch::Watches<2> seeded(std::span<const double> close, std::span<const double> volume);

  ORVIK_JSON_RECORD(State, sum, vol_sum, watches)
};

// The sums of a window taken afresh as the seed adds them, bar by bar in
// order: of close times volume where `which` is 0, of volume where it is 1.
template <class P>
inline auto afresh(const P& close, const P& volume, std::uint64_t count, std::size_t which) {
  using T = std::remove_cvref_t<decltype(volume[0])>;
  T sum = numeric::splat<T>(0.0);
  window_watch::afresh_each(0, count,
                            [&](std::uint64_t i) { sum = (which == 0 ? close[i] * volume[i] : volume[i]) + sum; });
  return sum;
}

// One bar (on doubles or lanes): the entering bar's product and volume come
// in, the leaving bar's go out.
template <class S, class T>
inline void move(S& s, const T& close_in, const T& volume_in, const T& close_out, const T& volume_out) {
  s.sum = (close_in * volume_in - close_out * volume_out) + s.sum;
  s.vol_sum = (volume_in - volume_out) + s.vol_sum;
}

// The average of the window. A volume sum of exactly zero averages to +0.0;
// the test is exact, so a residue divides: what a window holding a traded
// bar gives.
template <class S>
inline auto average(const S& s) {
  using T = std::remove_cvref_t<decltype(s.sum)>;
  const T zero = numeric::splat<T>(0.0);
  return numeric::select(s.vol_sum == zero, zero, s.sum / s.vol_sum);
}

struct IndicatorState {
  std::vector<double> close;   // the last p closes, oldest first
  std::vector<double> volume;  // the volumes of the same bars
  State state;
  std::uint64_t period = 0;

  // `close` and `volume` become copies of the last p values of the series.
  static IndicatorState make(std::span<const double> close, std::span<const double> volume, std::uint64_t period,
                             const State& state);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step pairs each new bar with the stored bar p places before it, so
  // both windows must hold exactly p values.
  std::optional<std::string> validate() const;
  // A state saved without watches: its windows' own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, close, volume, state, period)
};

constexpr std::size_t kInputs = 2;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<2>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// Advances `state` over the windows (p bars before the first new one, then
// one per bar), writing one average per bar into `out`.
void run(State& state, std::span<const double> close, std::span<const double> volume, std::uint64_t period,
         std::span<double> out);

// One lane of `run_pair`: its sums, its series (the p bars before the first
// new one, then one per bar), its period and its line.
struct Series {
  State& state;
  std::span<const double> close, volume;
  std::uint64_t period;
  std::span<double> out;
};

// `run` over two series at once, both lines of one length and both periods
// above window_watch::kShort: each bar of both in one loop, the two lanes'
// chains of additions side by side, where one series' chain alone bounds
// its loop. Each lane's values and state are those `run` gives it.
void run_pair(std::array<Series, 2> lanes);

}  // namespace orvik::indicators::vwma
