#pragma once
// Vertical horizontal filter over one series: per bar the range of the last
// `period` values over the sum of the last `period` absolute bar-to-bar
// changes (which span period + 1 values), within [0, 1] since the changes
// cover the range. The extremes are the rolling trackers of min/max; the sum
// is updated by difference, so its rounding history is part of the state.
//
// Where the running sum cannot decide a bar, the window decides it exactly
// (`settle`): a bar whose window holds a NaN is NaN; the first bar after it
// sums its changes afresh, which the running sum then continues from; and
// where the sum is not above 0, or the quotient above 1, the residue of
// earlier bars would decide, so the window's changes summed afresh do, the
// quotient brought down to 1 where rounding carried it past. After a change
// far larger than the rest has left the window, the running sum is taken
// afresh from the window (window_watch.hpp; what the watch sees of a change,
// change_watch.hpp), and continued from there.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::vhf {

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// The output of one bar from the running sum, on doubles or on lanes, or NaN
// where the sum does not decide it (a NaN sum, one not above 0, a quotient
// above 1: its residue would), which `settle` then does. No absolute floor:
// the running sum and its residue scale with the prices, and so does the
// choice.
template <class T>
inline T value(const T& highest, const T& lowest, const T& sum) {
  using numeric::splat;
  const T zero = splat<T>(0.0), one = splat<T>(1.0);
  const T q = (highest - lowest) / sum;
  // `&`, not `&&`: masks on lanes, and on doubles both tests without a branch.
  return numeric::select((sum > zero) & (q <= one), q, splat<T>(std::numeric_limits<double>::quiet_NaN()));
}

// The output of a bar whose sum was just taken afresh from its window, as
// `settle` would give it where `value` leaves it NaN, without reading the
// window again: a fresh sum is 0 exactly where every change is (the window
// did not move: its range), NaN exactly where the window holds a NaN or two
// equal infinities, and otherwise decides the quotient, brought down to 1
// where rounding carried it past.
template <class T>
inline T fresh_value(const T& highest, const T& lowest, const T& sum) {
  using numeric::splat;
  const T one = splat<T>(1.0), range = highest - lowest;
  const T q = range / sum;
  return numeric::select(sum == splat<T>(0.0), range, numeric::select(q > one, one, q));
}

// The changes of the window x[-period .. 0] summed from +0, oldest first,
// as the seeding sums them: of one series (a pointer), or of a pair of lanes
// (a pointer of each, lane_walk::PairTap) lane by lane.
// In the header: a walk takes a short window's sums afresh at every bar.
template <class P>
inline auto changes_of(const P& x, std::uint64_t period) {
  using T = std::remove_cvref_t<decltype(x[0])>;
  using numeric::abs;
  const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(period);
  T fresh = numeric::splat<T>(0.0);
  window_watch::afresh_each(0, period, [&](std::uint64_t k) {
    const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(k) + 1 - p;
    fresh = fresh + abs(x[i] - x[i - 1]);
  });
  return fresh;
}
inline double changes(const double* x, std::uint64_t period) { return changes_of(x, period); }

// The watch of a sum just taken over the changes of x[-period .. 0].
window_watch::Watch seeded_watch(const double* x, std::uint64_t period);

// The bar whose `value` was NaN, x at its value (x[-period] readable): NaN
// where its window of period + 1 values holds a NaN; otherwise the quotient
// over its changes summed afresh, at most 1, and a NaN running sum replaced
// by that fresh sum.
double settle(const double* x, std::uint64_t period, double highest, double lowest, double& sum);

// Bars 0 .. n - 1 of x (bar k's value x[k], x[-period - 1] readable): each
// bar's running sum, taken afresh where `watch` says so, and its output
// from the windows' extremes highest[k] and lowest[k] into out[k] (out
// apart from both: a chunk may run again, reading its extremes after it
// wrote its outputs).
void bars(const double* x, std::uint64_t period, std::size_t n, const double* highest, const double* lowest,
          double& sum, window_watch::Watch& watch, double* out);

// The running sum after one bar: the entering change |x - prev| less the
// leaving change |c| (older_a - older_b, either order), formed first, then
// added.
template <class T>
inline T advance_sum(const T& sum, const T& x, const T& prev, const T& leaving) {
  using numeric::abs;
  return sum + (abs(x - prev) - abs(leaving));
}

// The rescans of every bar after the seeding, on every path, by the period:
// single values up to 13, blocks of 4 up to 24, blocks of 8 from 25. The
// seeding scans its window with the trackers' own (rolling_extreme::kScans).
inline constexpr rolling_extreme::Scans kScans{13, 24};

struct State {
  min::State min_state;
  max::State max_state;
  double sum = 0.0;  // the changes of the current bar's window
  window_watch::Watch watch;  // what the sum took in since it was last taken afresh

  ORVIK_JSON_RECORD(State, min_state, max_state, sum, watch)
};

// The state after bar p from real[0 .. p], its output into output[0]. The
// series must hold p + 1 values, p >= 1, output at least one cell.
State init_state(std::span<const double> real, std::uint64_t period, std::span<double> output);

struct IndicatorState {
  State state;
  std::vector<double> real;  // the last period + 1 inputs, oldest first
  std::uint64_t period = 0;

  // Wraps a state with a copy of the last period + 1 values of `real`.
  static IndicatorState make(const State& state, std::span<const double> real, std::uint64_t period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input. Streaming reads the leaving change and
  // the extremes' windows from `real`, so it must hold exactly period + 1
  // values with a period of at least 1; the trails must lie inside the
  // window (the lane kernels rescan only at exactly period - 1).
  std::optional<std::string> validate() const;
  // A state saved without a watch: the window's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, state, real, period)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// What min_data answers: the period's count plus one (wrapping).
inline std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::vhf
