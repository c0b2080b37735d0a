#pragma once
// MACD: the line (short minus long exponential average, the absolute price
// oscillator's pair), its signal (an exponential average of the line) and
// the histogram (line minus signal).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/apo.hpp"
#include "indicators/dema.hpp"
#include "indicators/ema.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::macd {

// The truncated counts S, L and G.
struct Periods {
  std::uint64_t short_period;
  std::uint64_t long_period;
  std::uint64_t signal_period;
};

// (α, 1 − α) of the short, long and signal averages.
using Multipliers = std::array<ema::Multipliers, 3>;

inline Multipliers multipliers(const Periods& p) {
  return {ema::multipliers(p.short_period), ema::multipliers(p.long_period), ema::multipliers(p.signal_period)};
}

template <class T>
struct Factors {
  apo::Factors<T> pair;
  apo::Stage<T> signal;
};

inline Factors<double> factors(const Multipliers& m) {
  return {{apo::stage(m[0]), apo::stage(m[1])}, apo::stage(m[2])};
}

// One bar: both averages, then the signal from their difference; returns
// [line, signal, histogram].
template <class T>
inline std::array<T, 3> step(T& short_ema, T& long_ema, T& signal, const T& x, const Factors<T>& f) {
  apo::advance(short_ema, long_ema, x, f.pair);
  const T line = short_ema - long_ema;
  signal = apo::smooth(signal, line, f.signal);
  return {line, signal, line - signal};
}

// The optional lines a seeding writes: (short_ema, long_ema), each empty or
// the whole line.
using OptionalLines = std::pair<std::span<double>, std::span<double>>;

// Lines [macd_line, signal_line, histogram, short_ema, long_ema]: macd_line
// from bar L − 1, signal_line and histogram from bar L + G − 2, short_ema
// from bar S, long_ema from bar L. Flag 0 selects short_ema, flag 1 long_ema.
struct State {
  double short_ema = 0.0;
  double long_ema = 0.0;
  double signal = 0.0;

  // The state after bar L + G − 3: both averages start at x[0] and take in
  // bars 1 .. L + G − 3 (stopping at the end of `x`); the signal starts at
  // the line of bar L − 1 (bar 0 itself when L = 1) and is smoothed from
  // there. The line of bars L − 1 .. L + G − 3 goes to `macd_line` from its
  // cell 0, the averages to the optional lines right-aligned to the end of
  // `x`. With L + G <= 2 nothing is seeded (signal 0): the lanes' first bar
  // is bar 0 itself. Reads at least one value; checks nothing.
  static State init_state(std::span<const double> x, const Periods& periods, const Multipliers& m,
                          std::span<double> macd_line, OptionalLines optional);

  // Advances over every bar of `x`, each line aligned to x's bars.
  void run(const Multipliers& m, std::span<const double> x, const std::array<dema::Aligned, 5>& lines);

  ORVIK_JSON_RECORD(State, short_ema, long_ema, signal)
};

struct IndicatorState {
  Multipliers multipliers;  // as stored: a restored state continues with them
  State state;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing.
  ORVIK_JSON_RECORD(IndicatorState, multipliers, state)
};

// Options [short_period, long_period, signal_period]: short >= 1, long above
// short, signal >= 1, on the doubles; NaN fails each.
constexpr bool valid_periods(const std::array<double, 3>& options) {
  return apo::valid_periods(options[0], options[1]) && common::valid_period(options[2]);
}

// The count of long + signal (summed as doubles) less one, wrapping: a sum
// below 1 asks for the largest count. What every form requires and the
// Python min_data answers; it can ask one bar more than L + G − 1 for
// fractional periods (26.6 and 9.6 ask 35).
constexpr std::uint64_t min_data(double long_period, double signal_period) {
  return common::to_count(long_period + signal_period) - 1;
}

inline Periods periods(const std::array<double, 3>& options) {
  return {common::to_count(options[0]), common::to_count(options[1]), common::to_count(options[2])};
}

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 3;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 3>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::macd
