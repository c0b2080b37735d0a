#pragma once
// Absolute price oscillator: a short minus a long exponential average of one
// series. The pair of averages is the base of the whole family: the
// percentage price oscillator (ppo.hpp) keeps the same states and differs
// only in the value it makes of the pair and in starting one bar later, and
// MACD steps its two averages with the same `advance` before smoothing their
// difference. Every stage rounds as ema::smooth does, so the one-series path,
// streaming and every lane width give the same bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/dema.hpp"
#include "indicators/ema.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::apo {

// ((α_short, 1 − α_short), (α_long, 1 − α_long)) from the truncated counts.
using Multipliers = std::pair<ema::Multipliers, ema::Multipliers>;

inline Multipliers multipliers(std::uint64_t short_count, std::uint64_t long_count) {
  return {ema::multipliers(short_count), ema::multipliers(long_count)};
}

// One exponential stage's factors in the number type of a step (double, or
// one value per lane).
template <class T>
struct Stage {
  T weight;
  T carry;
};

template <class T>
inline T smooth(const T& prev, const T& x, const Stage<T>& s) {
  return ema::smooth(prev, s.carry, x, s.weight);
}

inline Stage<double> stage(const ema::Multipliers& m) { return {m.first, m.second}; }

template <class T>
struct Factors {
  Stage<T> short_stage;
  Stage<T> long_stage;
};

inline Factors<double> factors(const Multipliers& m) { return {stage(m.first), stage(m.second)}; }

// One bar of both averages, the short one first.
template <class T>
inline void advance(T& short_ema, T& long_ema, const T& x, const Factors<T>& f) {
  short_ema = smooth(short_ema, x, f.short_stage);
  long_ema = smooth(long_ema, x, f.long_stage);
}

// The family's period rule, compared on the doubles before truncation, so
// truncated counts may come out equal (2.2 and 2.7). Written so that a NaN
// period fails it: its count of 0 would break every length below.
constexpr bool valid_periods(double short_period, double long_period) {
  return common::valid_period(short_period) && short_period < long_period;
}

// Runs `step(x) -> std::array<double, L>` over the bars of `x`, value k of
// bar i going to line k at bar i. Inlined with its loop over the lines
// unrolled, so the averages the step carries stay in registers: otherwise
// every bar stores them and reads them back around the line stores.
template <std::size_t L, class Step>
[[gnu::always_inline]] inline void each_bar(std::span<const double> x, const std::array<dema::Aligned, L>& lines,
                                            Step&& step) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::array<double, L> v = step(x[i]);
#pragma GCC unroll 8
    for (std::size_t k = 0; k < L; ++k) lines[k].put(i, v[k]);
  }
}

// The two oscillators on an averages pair differ in this only: the value a
// bar gives, the first bar with a value for a long count L, and the input
// length that needs (which refuses a count of 0 too).
struct Absolute {
  static constexpr std::uint64_t first_bar(std::uint64_t long_count) { return long_count - 1; }
  static constexpr std::uint64_t min_length(std::uint64_t long_count) { return long_count; }
  template <class T>
  static T value(const T& short_ema, const T& long_ema) {
    return short_ema - long_ema;
  }
};

// Lines of a pair oscillator: [oscillator, short_ema, long_ema]; flag 0
// selects `short_ema`, flag 1 `long_ema`.
template <class Osc>
struct PairState {
  double short_ema = 0.0;
  double long_ema = 0.0;

  // Both averages start at x[0] and take in bars 1 .. first_bar(L) − 1,
  // stopping at the end of `x`. The short average of those bars goes to
  // `short_out` (empty, or right-aligned to the end of `x`: given the whole
  // `short_ema` line, bar t lands in cell t − S). Reads at least one value;
  // checks nothing.
  static PairState init_state(std::span<const double> x, std::uint64_t short_count, std::uint64_t long_count,
                              std::span<double> short_out);

  // Advances over every bar of `x`, each line aligned to x's bars.
  void run(const Multipliers& m, std::span<const double> x, const std::array<dema::Aligned, 3>& lines);

  ORVIK_JSON_RECORD(State, short_ema, long_ema)
};

template <class Osc>
struct PairIndicatorState {
  Multipliers multipliers;  // as stored: a restored state continues with them
  PairState<Osc> state;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing.
  ORVIK_JSON_RECORD(IndicatorState, multipliers, state)
};

// The one-series calculation of either oscillator; options [short_period, long_period].
template <class Osc>
types::Result<indicator_types::Calculation<PairIndicatorState<Osc>>> calculate(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs flags);

extern template struct PairState<Absolute>;
extern template struct PairIndicatorState<Absolute>;

using State = PairState<Absolute>;
using IndicatorState = PairIndicatorState<Absolute>;

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 2;

// Lines [apo, short_ema, long_ema]: apo and long_ema from bar L − 1,
// short_ema from bar S.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// The long count itself, as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t long_count) { return long_count; }

}  // namespace orvik::indicators::apo
