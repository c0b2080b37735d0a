#pragma once
// Commodity channel index: how far a bar's typical price lies from the mean of
// the last P typical prices, in units of 0.015 mean absolute deviations. The
// window's sum runs, taken afresh from the ring only after a typical price far
// larger than the rest has left it (window_watch.hpp); the deviation is summed
// over the whole ring every bar.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::cci {

constexpr std::size_t kInputs = 3;   // high, low, close
constexpr std::size_t kOptions = 1;  // period

// Up to this period the deviation is summed slot after slot; past it, in
// eight interleaved partial sums.
constexpr std::uint64_t kSequentialUpTo = 50;

// The longest window whose deviations are summed with bars as lanes (the
// one-series run's groups of eight, the batch forms' lanes). The lanes keep
// their rings side by side, one lane vector a slot, so a ring takes as many
// times the bytes as there are lanes; where the registers hold four
// doubles, beyond about 160 slots a bar's own eight-way sum over its own
// ring, vectorised over the slots, costs less than the lanes reading theirs
// out of a farther cache. With pairs the bar's own sum is the slower at
// every length, and the lanes stay.
#ifdef __AVX__
constexpr std::uint64_t kLanesUpTo = 160;
#else
constexpr std::uint64_t kLanesUpTo = std::numeric_limits<std::uint64_t>::max();
#endif

// The longest window the batch forms take in lanes. Their lanes too keep
// their rings side by side, but where every bar goes through the rule's
// decision beside its sums they still cost less than each set's one-series
// call up to about a thousand slots (over 250,000 bars three quarters of it
// at 200, 0.94 at 1,000), and the same beyond.
#ifdef __AVX__
constexpr std::uint64_t kBatchLanesUpTo = 1024;
#else
constexpr std::uint64_t kBatchLanesUpTo = std::numeric_limits<std::uint64_t>::max();
#endif

// The shortest window whose one-series run takes eight bars at a time as
// lanes. A group spreads its prices over every slot it wrote and rebuilds
// them after, which a short window's own sum does not repay: the group
// costs more than the bars alone below about 11 slots where the registers
// hold four doubles, and below about 15 with pairs.
#ifdef __AVX__
constexpr std::uint64_t kGroupsFrom = 11;
#else
constexpr std::uint64_t kGroupsFrom = 15;
#endif

// The step, written once over the number type T (double, or Lanes<K> in the
// batch kernels), so that every lane rounds as the one-series path.

template <class T>
inline T typical_price(const T& high, const T& low, const T& close) {
  return ((high + low) + close) * 0.3333333333333333;
}

// The running sum after `tp` replaced `old` in the window.
template <class T>
inline T move_sum(const T& sum, const T& tp, const T& old) {
  return (tp - old) + sum;
}

// The slots of a window of n slots whose deviation terms go to the eight
// partial sums: whole blocks of eight where the window sums eight ways, none
// where it sums slot after slot.
constexpr std::uint64_t blocks_of(std::uint64_t n, bool eight_way) { return eight_way ? n / 8 * 8 : 0; }

// The sum of the deviation terms of a window in slot order: slots below
// `blocks` into eight partial sums s0 .. s7 (slot j into s[j mod 8]), reduced
// as ((s0 + s1) + s2) + ... + s7; then slots `tail_from` .. n − 1 one at a
// time (from −0.0 where there are no blocks). term(j, in_blocks) is slot j's
// term |v − mean|; a lane kernel whose lanes have windows of other lengths
// (`blocks` and `tail_from` the largest and the smallest of them) gives +0.0
// for a slot that is not in a lane's part, which leaves every partial sum and
// the running sum as they were, since no term is −0.0. These templates are
// forced inline: the lane kernels call them once a bar, and GCC's -O2
// limits would otherwise leave them out of line, a call on every bar of the
// kernels' innermost loop.
template <class T, class Term>
[[gnu::always_inline]] inline T deviation(std::uint64_t blocks, std::uint64_t tail_from, std::uint64_t n, Term&& term) {
  T dev = numeric::splat<T>(-0.0);
  if (blocks > 0) {
    T s[8];
    for (T& x : s) x = numeric::splat<T>(0.0);
    for (std::uint64_t j = 0; j < blocks; j += 8)
      for (std::size_t k = 0; k < 8; ++k) s[k] = s[k] + term(j + k, true);
    dev = ((((((s[0] + s[1]) + s[2]) + s[3]) + s[4]) + s[5]) + s[6]) + s[7];
  }
  for (std::uint64_t j = tail_from; j < n; ++j) dev = dev + term(j, false);
  return dev;
}

// The lanes of `open` (a bool for one series) whose window slots all hold
// tp; slot(j) reads slot j.
template <class T, class M, class Slot>
[[gnu::always_inline]] inline M flat_window(std::uint64_t n, const T& tp, M open, Slot&& slot) {
  for (std::uint64_t j = 0; j < n; ++j) {
    open = open & (slot(j) == tp);
    if constexpr (std::is_same_v<M, bool>) {
      if (!open) break;
    } else if (!open.any()) {
      break;
    }
  }
  return open;
}

template <class T>
struct Point {
  T cci, mean, md;
};

// The bar's point from its typical price, the mean and the mean deviation.
// The cci is 0 where the mean deviation is 0, or where every slot of the
// window holds tp: the window has not moved, so its mean deviation is 0
// whatever the running sum says. The sum is recomputed only after a typical
// price far larger than the rest has left the ring (afresh), so after a
// long history it can miss the window's true sum by more rounding steps than any
// fixed count of ulps (some 40 ulps of the price after 200,000 random bars);
// a flat window's mean and deviation then carry that residue, and their
// quotient reads +-66.67 instead of 0. The test is exact, so a window that
// moved by a single ulp keeps its quotient; it leaves at the first slot that
// differs, which on a moving series is nearly always the first. A NaN md (a
// NaN or infinite price in the sum) stays NaN. flat(open) answers the window
// test for the lanes of `open`.
template <class T, class Flat>
[[gnu::always_inline]] inline Point<T> point(const T& tp, const T& mean, const T& md, Flat&& flat) {
  using M = decltype(md == md);
  const T zero = numeric::splat<T>(0.0);
  M still = md == zero;
  const M open = (!still) & (md == md);
  bool ask;
  if constexpr (std::is_same_v<M, bool>) ask = open;
  else ask = open.any();
  if (ask) still = still | flat(open);
  return {numeric::select(still, zero, (tp - mean) / (md * 0.015)), mean, md};
}

// The optional outputs in their fixed order; an empty span is not written.
struct Extras {
  std::span<double> sma;
  std::span<double> md;
  std::span<double> typprice;
};

struct State {
  ring_buffer::single_buffer::generic_buffer::Buffer<double> buffer;  // the last P typical prices
  double sum = 0.0;
  window_watch::Watch watch;  // what the sum took in since it was last taken afresh

  // Seeds over bars 0 .. 2P - 3 (nothing for P = 1). An optional output of
  // length L takes bar i at index i - (n - L) where that is not negative.
  static State init_state(std::span<const double> high, std::span<const double> low,
                          std::span<const double> close, std::uint64_t period, const Extras& extras);

  // The watch of a sum just taken from the ring (a full ring).
  window_watch::Watch seeded() const;

  ORVIK_JSON_RECORD(State, buffer, sum, watch)
};

// The sum of the ring `vals` of n slots whose newest value sits at `slot`,
// taken afresh as the warm-up adds it: from 0.0, oldest slot first.
double afresh(const double* vals, std::uint64_t slot, std::uint64_t n);

// One bar on a full ring; `eight_way` picks the deviation summation order.
// Writes the bar's cci (0 where every slot holds the same value, or the mean
// deviation is 0) and, where not empty, extras at index `at`. Where `fresh`,
// the sum is taken afresh from the ring after the bar.
void step(State& s, double tp, double multiplier, bool eight_way, double& cci, const Extras& extras,
          std::size_t at, bool fresh = false);

// Every bar of `bars` on a full ring, bar j's cci and extras at index j; the
// sum taken afresh where the state's watch says (window_watch.hpp).
void run(State& s, const indicator_types::Inputs<kInputs>& bars, double multiplier, bool eight_way,
         std::span<double> cci, const Extras& extras);

struct IndicatorState {
  State state;
  double multiplier = 0.0;  // 1 / period
  std::uint64_t period = 0;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step writes at the ring's index and sums over all its slots: `vals`
  // must hold `capacity` slots, the positions lie below it and the period is
  // the ring's capacity.
  std::optional<std::string> validate() const;
  // A state saved without a watch: its ring's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, state, multiplier, period)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// A NaN period fails.
inline bool valid_options(const std::array<double, kOptions>& options) { return common::valid_period(options[0]); }

// Whether valid options ask for a window longer than the batch forms' lanes
// take (kBatchLanesUpTo): they then run each lane's one-series call.
inline bool beyond_lanes(const std::array<double, kOptions>& options) {
  return valid_options(options) && common::to_count(options[0]) > kBatchLanesUpTo;
}

// The shortest series the options accept: 2P - 1 saturating, a period below
// one counted as 1 so that a short series is still reported as such.
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  const std::uint64_t p = common::to_count(options[0]);
  return common::sat_sub(common::sat_mul(p < 1 ? 1 : p, 2), 1);
}

// 2P - 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return 2 * period - 1; }

}  // namespace orvik::indicators::cci
