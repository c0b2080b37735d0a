#pragma once
// The Fisher transform: each bar's mid price (high + low) / 2 is placed in
// the range of the mids of the last `period` bars, x = (mid − min) / range
// − ½ with the range floored at a threshold relative to the window's price
// level (0.001 for mids between 64 and 128), smoothed into val1 (0.66 x +
// 0.67 val1, held within ±0.999), and transformed: fisher = (ln((1 + val1) /
// (1 − val1)) + the last fisher) / 2. The signal is the fisher of the bar
// before.
//
// The mids live in a mirrored window, so the window is one contiguous run;
// the rolling extremes are the shared trackers, rescanned only when the bar
// holding an extreme leaves the window (ties go to the newest mid).
//
// The transform is written once over the number type (double or Lanes<K>)
// and the logarithm: the C library's log on the one-series path, lane_ln in
// the lane kernels. Mids, extremes and val1 agree bit for bit on every path;
// fisher and its signal within the logarithm's rounding.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "indicator_types.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/price_level.hpp"
#include "numeric/lane_ln.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::fisher {

using Window = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// The logarithm of the one-series path.
struct LibmLog {
  double operator()(double x) const { return std::log(x); }
};

// The lanes' logarithm.
struct LaneLog {
  template <class T>
  T operator()(const T& x) const {
    return numeric::lane_ln(x);
  }
};

// Whether a test held in any lane (a double's test is a bool).
inline bool any_lane(bool m) { return m; }
template <std::size_t K>
inline bool any_lane(const numeric::Mask<K>& m) {
  return m.any();
}

template <class T>
inline T mid_of(const T& high, const T& low) {
  return (high + low) * 0.5;
}

// The bar's val1 once the extremes hold its mid. A range below the flat
// threshold of the window's price level (0.001 where the largest mid lies
// between 64 and 128, and as much more or less as the level is, see
// price_level.hpp) is that threshold, so a flat window gives x = −0.5 at
// every level; a NaN range stays NaN. val1 = fma(x, 0.66, 0.67 · val1);
// above 0.99 it becomes 0.999, below −0.99 −0.999 (NaN passes both).
template <class T>
[[gnu::always_inline]] inline T smoothed(const T& mid, const T& lo, const T& hi, const T& val1) {
  using numeric::select;
  const auto c = [](double v) { return numeric::splat<T>(v); };
  const T flat = price_level::flat_threshold(lo, hi);
  T range = hi - lo;
  range = select(range < flat, flat, range);
  const T x = (mid - lo) / range - 0.5;
  T v = numeric::fma(x, c(0.66), val1 * 0.67);
  const auto up = v > c(0.99);
  const auto down = v < c(-0.99);
  // Rarely taken: behind a branch the tests stay off the chain that carries
  // val1 from bar to bar.
  if (any_lane(up | down)) [[unlikely]]
    v = select(up, c(0.999), select(down, c(-0.999), v));
  return v;
}

// The fisher of a bar from its val1 and the last fisher.
template <class T, class Ln>
[[gnu::always_inline]] inline T fisher_of(const T& val1, const T& prev, const Ln& ln) {
  const auto c = [](double v) { return numeric::splat<T>(v); };
  return (ln((c(1.0) + val1) / (c(1.0) - val1)) + prev) * 0.5;
}

// The bar once the extremes hold this bar's mid: val1 and fish advance, and
// the previous fish (the bar's signal) is returned.
template <class T, class Ln>
[[gnu::always_inline]] inline T transform(const T& mid, const T& lo, const T& hi, T& val1, T& fish, const Ln& ln) {
  val1 = smoothed(mid, lo, hi, val1);
  const T prev = fish;
  fish = fisher_of(val1, prev, ln);
  return prev;
}

// The rescans of every path: the trackers' own.
inline constexpr rolling_extreme::Scans kScans = rolling_extreme::kScans;

struct State {
  Window buffer;  // the last `period` mids, mirror layout, capacity `period`
  min::State min_state;
  max::State max_state;
  double val1 = 0.0;  // within ±0.999 for finite prices
  double fish = 0.0;  // the last fisher value

  // The state after bars 0 .. period − 1 of `high` and `low` (each at least
  // `period` >= 1 values): the maximum scanned oldest to newest (>=), the
  // minimum newest to oldest (<), both ties to the newest mid, then the bar
  // with val1 and fish at 0. Bar period − 1's fisher goes to fisher[0], 0.0
  // to signal[0].
  static State init_state(std::span<const double> high, std::span<const double> low, std::uint64_t period,
                          std::span<double> fisher, std::span<double> signal);

  // The window, oldest first: `count` mids from slot `index` once full,
  // from slot 0 before.
  std::span<const double> window() const {
    return std::span<const double>(buffer.vals).subspan(buffer.count == buffer.capacity ? buffer.index : 0,
                                                        buffer.count);
  }

  // One bar with rescans of width W; returns the signal, the fisher in
  // `fish`. (A test runs it with LaneLog to hold the lanes to it.)
  template <std::size_t W, class Ln = LibmLog>
  double update(double high, double low, const Ln& ln = {}) {
    const double mid = mid_of(high, low);
    buffer.push_mirrored(mid);
    const std::span<const double> w = window();
    min_state.update<W>(w);
    max_state.update<W>(w);
    return transform<double>(mid, min_state.min, max_state.max, val1, fish, ln);
  }

  ORVIK_JSON_RECORD(State, buffer, min_state, max_state, val1, fish)
};

// Advances `s` over every bar of `high` and `low` (equal lengths) with
// rescans of width W, bar j's fisher and signal to cell j.
template <std::size_t W>
void cycle_fisher(std::span<const double> high, std::span<const double> low, State& s, std::span<double> fisher,
                  std::span<double> signal);
void cycle_fisher(std::span<const double> high, std::span<const double> low, State& s, std::span<double> fisher,
                  std::span<double> signal, std::size_t width);

struct IndicatorState {
  State state;
  std::uint64_t period = 0;

  // The flags are accepted and ignored: fisher has no optional output.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: the mirrored write stores at index and
  // index + capacity and the rescans read `count` values from index, so the
  // window must be exactly twice its capacity, that capacity the period,
  // and index and prev_idx below it (the buffer's reader checks those two);
  // it must hold at least one mid, and both trails must lie within what it
  // holds.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, period)
};

constexpr std::size_t kInputs = 2;
constexpr std::size_t kOptions = 1;

// The period itself: the one-series call needs that many bars.
constexpr std::uint64_t min_data(std::uint64_t period) { return period; }

// The period is refused unless >= 1 (NaN included), then `high` must hold
// the period's bars and `low` as many as `high`. Outputs [fisher,
// fisher_signal], n − period + 1 values each; the flags are ignored.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::fisher
