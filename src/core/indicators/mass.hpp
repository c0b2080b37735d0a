#pragma once
// Mass index: the bar range smoothed by an exponential average, that average
// smoothed once more, the first divided by the second, and the last `period`
// of these ratios summed. Both averages take the fixed weights 0.2 (new) and
// 0.8 (old); the ratios wait in a ring of `period` slots to leave the sum,
// which runs and is never recomputed from the ring.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/ema.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::mass {

using ring_buffer::single_buffer::generic_buffer::Buffer;

constexpr std::size_t kInputs = 2;   // high, low
constexpr std::size_t kOptions = 1;  // period

// (weight of the new value, weight of the carried average).
using Multipliers = std::pair<double, double>;
inline constexpr Multipliers kMultipliers{0.2, 0.8};

// The warm-up: the signal average starts at bar 8, the first ratio is formed
// at bar 16, so bars 0 .. p + 15 seed the state.
inline constexpr std::uint64_t kSignalStart = 8;
inline constexpr std::uint64_t kFirstRatio = 16;

// Both averages take the bar's range `r`; returns the ratio of the first to
// the second, or 0 when it is not positive, 0 / 0 (no range ever) included.
// A NaN average (a NaN range went in) gives NaN.
template <class T>
inline T ratio(T& ema, T& signal, const T& r, const T& w_new, const T& w_old) {
  using numeric::splat;
  ema = ema::smooth(ema, w_old, r, w_new);
  signal = ema::smooth(signal, w_old, ema, w_new);
  const T q = ema / signal;
  const T zero = splat<T>(0.0);
  // 0 > q ? 0 : q keeps a NaN; 0 / 0 is 0. On one series a branch that goes
  // one way while the averages have a range: a signal of 0 makes q NaN or
  // infinite (−∞ takes the max's 0), so only those look at the signal.
  if constexpr (std::is_same_v<T, double>) {
    if (!(q < std::numeric_limits<double>::infinity())) [[unlikely]] return signal == 0.0 ? 0.0 : q;
    return numeric::max_or_second(0.0, q);
  } else {
    return numeric::cleared(numeric::max_or_second(zero, q), signal == zero);
  }
}

// The range of a running bar: an inverted bar counts as no range (+0.0), a
// NaN high or low gives NaN. No floor above 0: any fixed one is a price,
// which at the price of a small coin outweighed the ranges themselves. The
// warm-up takes ranges as they are.
template <class T>
inline T range(const T& high, const T& low) {
  // 0 > r ? 0 : r, the processor's max: one instruction, a NaN and −0.0 kept.
  const T r = high - low;
  return numeric::max_or_second(numeric::splat<T>(0.0), r);
}

// One running bar (after the warm-up) from its floored range `r`: both
// averages take it in, and the sum takes the new ratio in and lets
// `leaving`, the ratio `period` bars back, out, the difference formed first.
// Returns the ratio.
template <class T>
inline void accumulate(T& sum, const T& x, const T& leaving) {
  sum = sum + (x - leaving);
}

template <class T>
inline T step(T& ema, T& signal, T& sum, const T& r, const T& leaving, const T& w_new, const T& w_old) {
  const T x = ratio(ema, signal, r, w_new, w_old);
  accumulate(sum, x, leaving);
  return x;
}

struct State {
  Buffer<double> buffer;  // the last `capacity` ratios, full, `index` at the oldest
  double sum = 0.0;       // their running sum, the latest output
  double ema = 0.0;
  double ema_signal = 0.0;

  // Seeds over bars 0 .. p + 15 (both series at least p + 16 bars, p >= 1)
  // with the ranges unfloored, and writes the first output, the sum of the
  // ratios of bars 16 .. p + 15, into out[0].
  static State init_state(std::span<const double> high, std::span<const double> low, std::uint64_t p,
                          const Multipliers& w, std::span<double> out);

  // The step reads and writes the slot at `index` and wraps at `capacity`:
  // the ring must hold `capacity` >= 1 slots with its positions below it and
  // `count` at most it.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(State, buffer, sum, ema, ema_signal)
};

// Advances the state over the bars (each series at least out.size() long),
// writing each bar's sum to out[i].
void cycle(std::span<const double> high, std::span<const double> low, std::span<double> out, State& s,
           const Multipliers& w);

struct IndicatorState {
  State state;
  Multipliers multipliers;  // (0.2, 0.8) from every calculation; a saved pair is used as read

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

// The shortest accepted series, p + 16 saturating: a saturated period always
// fails the length check.
inline std::uint64_t min_length(std::uint64_t p) { return common::sat_add(p, kFirstRatio); }
// The same as the Python min_data answers it: wrapping.
constexpr std::uint64_t min_data(std::uint64_t p) { return p + kFirstRatio; }

// Inputs high, low; options [period]; no optional outputs. One output of
// n − p − 15 values, for bars p + 15 .. n − 1.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::mass
