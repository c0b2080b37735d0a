#pragma once
// Chaikin oscillator: a short and a long exponential average of the
// accumulation/distribution line, and their difference. The line takes each
// bar as `ad::accumulate` does; both averages take the shared exponential
// step `ema::smooth` toward the line's new value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/ad.hpp"
#include "indicators/ema.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::adosc {

// ((α_s, 1 − α_s), (α_l, 1 − α_l)), from the truncated counts.
using Multipliers = std::pair<ema::Multipliers, ema::Multipliers>;

inline Multipliers multipliers(std::uint64_t short_count, std::uint64_t long_count) {
  return {ema::multipliers(short_count), ema::multipliers(long_count)};
}

// Both averages move toward the line's value of the same bar; returns the
// oscillator. Every path (one series, lanes over assets or option sets) goes
// through this, so the averages round alike everywhere.
template <class T>
inline T smooth(const T& ad, T& short_ema, T& long_ema, const T& short_weight, const T& short_carry,
                const T& long_weight, const T& long_carry) {
  short_ema = ema::smooth(short_ema, short_carry, ad, short_weight);
  long_ema = ema::smooth(long_ema, long_carry, ad, long_weight);
  return short_ema - long_ema;
}

struct State {
  double ad = 0.0;
  double short_ema = 0.0;
  double long_ema = 0.0;

  // The state after bars 0 .. L − 2 (the zero state when L = 1): bar 0 sets
  // both averages to the line, later bars take the full step. The short
  // average and the line of each bar land in `short_window` and `ad_window`,
  // aligned to the end of the series (a window of w cells takes bar i at
  // i − (n − w) when i ≥ n − w); an empty window takes nothing. Needs
  // L ≥ 1 and at least L − 1 bars in every series; checks nothing.
  static State init_state(const indicator_types::Inputs<4>& inputs, std::uint64_t short_count,
                          std::uint64_t long_count, std::span<double> short_window, std::span<double> ad_window);

  // One bar on the one-series path; returns the oscillator.
  double step(const Multipliers& m, double high, double low, double close, double volume) {
    ad = ad::accumulate(ad, high, low, close, volume);
    return smooth(ad, short_ema, long_ema, m.first.first, m.first.second, m.second.first, m.second.second);
  }

  ORVIK_JSON_RECORD(State, ad, short_ema, long_ema)
};

struct IndicatorState {
  Multipliers multipliers;
  State state;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing
  // (a NaN or an infinity read back carries on as it would have).
  ORVIK_JSON_RECORD(IndicatorState, multipliers, state)
};

constexpr std::size_t kInputs = 4;
constexpr std::size_t kOptions = 2;

// The option test of every form: a short period of at least 1 below the long
// one. Written so that a NaN in either fails it: a NaN short period would
// count as 0 (factor 2, a diverging average), a NaN long one as 0 (an output
// longer than the series and a warm-up without end).
inline bool valid_options(const std::array<double, kOptions>& options) {
  return common::valid_period(options[0]) && options[0] < options[1];
}

// Outputs: adosc (n − L + 1 values, bars L − 1 .. n − 1), then, each when its
// flag is set, short_ema (n − S values, bars S .. n − 1), long_ema (as
// adosc) and ad (n values).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// The long count L: the first bar with a value is bar L − 1.
constexpr std::uint64_t min_data(std::uint64_t long_count) { return long_count; }

}  // namespace orvik::indicators::adosc
