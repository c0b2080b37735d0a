#pragma once
// Klinger volume oscillator: each bar's volume becomes a signed force, from
// the direction of high + low + close against the previous bar and from the
// bar's range against the ranges accumulated since the last trend change; a
// short and a long exponential average of the force (the shared step
// `ema::smooth`) and their difference.
//
// The force's recurrence (trend, accumulated range, previous bar) reads only
// the series, never the periods: option sets over one series carry the same
// values there at every bar, which the option-set lanes use.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/ema.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::kvo {

// ((α_s, 1 − α_s), (α_l, 1 − α_l)), from the truncated counts.
using Multipliers = std::pair<ema::Multipliers, ema::Multipliers>;

inline Multipliers multipliers(std::uint64_t short_count, std::uint64_t long_count) {
  return {ema::multipliers(short_count), ema::multipliers(long_count)};
}


// The volume force of one bar, moving the recurrence it reads (trend, the
// accumulated range `cm` and the previous bar). Written once over the number
// type: the one-series path and every lane take it, masks in place of the
// branches picking the same values.
//
// A move of high + low + close (strictly, a NaN on either side being none)
// against a trend that does not already point that way turns the trend and
// restarts `cm` from the previous bar's raw range; otherwise `cm` grows. The
// bar's own range enters floored at 0 (a NaN range gives 0); the quotient
// takes the unfloored range. Only bars without range leave `cm` at 0, and
// such a bar's quotient is 0 (NaN for a NaN range). No absolute constant
// enters, so prices times a power of two give the same force bit for bit. A
// trend that is neither 1 nor −1 (the −2 of the first bars, or any value a
// saved state brings) counts as turnable either way.
template <class T>
inline T force(T& cm, T& trend, T& prev_hlc, T& prev_high, T& prev_low, const T& high, const T& low, const T& close,
               const T& volume) {
  using numeric::fma;
  using numeric::blend;
  using numeric::select;
  using numeric::splat;
  const T one = splat<T>(1.0), minus_one = splat<T>(-1.0);
  const T hlc = (high + low) + close;
  const auto up = (trend != one) & (hlc > prev_hlc);
  const auto down = (trend != minus_one) & (hlc < prev_hlc);
  // The trend turns at random: blends, not branches.
  trend = blend(up, one, blend(down, minus_one, trend));
  const T base = blend(up | down, prev_high - prev_low, cm);
  const T zero = splat<T>(0.0);
  const T dm = high - low;
  T q;
  if constexpr (std::is_same_v<T, double>) {
    // A bar with a range, ordinary data's every bar, takes no test of cm.
    if (dm > 0.0) [[likely]] {
      cm = dm + base;
      q = dm / cm;
    } else {
      cm = 0.0 + base;
      q = cm == 0.0 ? dm - dm : dm / cm;
    }
  } else {
    cm = select(dm > zero, dm, zero) + base;
    q = select(cm == zero, dm - dm, dm / cm);
  }
  const T x = fma(q, splat<T>(2.0), minus_one);
  prev_hlc = hlc;
  prev_high = high;
  prev_low = low;
  return ((volume * numeric::abs(x)) * splat<T>(100.0)) * trend;
}

// Both averages take the force; returns the oscillator.
template <class T>
inline T smooth(T& short_ema, T& long_ema, const T& vf, const T& short_weight, const T& short_carry,
                const T& long_weight, const T& long_carry) {
  short_ema = ema::smooth(short_ema, short_carry, vf, short_weight);
  long_ema = ema::smooth(long_ema, long_carry, vf, long_weight);
  return short_ema - long_ema;
}

struct State {
  double short_ema = 0.0;
  double long_ema = 0.0;
  double cm = 0.0;
  double trend = -2.0;  // −2 until the first move of high + low + close
  double prev_hlc = 0.0;
  double prev_high = 0.0;
  double prev_low = 0.0;

  // The state after the first w bars, w being the series' length less
  // `main_cells` (the main output's length): bar 0 gives the previous bar,
  // bar 1's force seeds both averages, bars 2 .. w − 1 take the full step.
  // The short average of each bar from `short_count` on lands in
  // `short_window` (its cells end with the series' last bar; an empty window
  // takes nothing). Needs at least one bar and w bars in every series;
  // checks nothing.
  static State init_state(const indicator_types::Inputs<4>& inputs, std::size_t main_cells,
                          std::uint64_t short_count, std::uint64_t long_count, std::span<double> short_window);

  double force(double high, double low, double close, double volume) {
    return kvo::force(cm, trend, prev_hlc, prev_high, prev_low, high, low, close, volume);
  }

  // One bar on the one-series path; returns the oscillator.
  double step(const Multipliers& m, double high, double low, double close, double volume) {
    const double vf = force(high, low, close, volume);
    return smooth(short_ema, long_ema, vf, m.first.first, m.first.second, m.second.first, m.second.second);
  }

  ORVIK_JSON_RECORD(State, short_ema, long_ema, cm, trend, prev_hlc, prev_high, prev_low)
};

struct IndicatorState {
  State state;
  Multipliers multipliers;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing
  // (a NaN or an infinity read back carries on as it would have).
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 4;
constexpr std::size_t kOptions = 2;

// The option test of every form: a short period of at least 1 below the long
// one, written so that a NaN in either fails it (a NaN long period would
// count as 0: no warm-up and a short average shorter than the bars written;
// a NaN short one would leave the short average's first cell without a bar).
inline bool valid_options(const std::array<double, kOptions>& options) {
  return common::valid_period(options[0]) && options[0] < options[1];
}

// The shortest series the options accept, l + 1 saturating.
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  return common::sat_add(common::to_count(options[1]), 1);
}

// Outputs: kvo (n − l values, bars l .. n − 1), then, each when its flag is
// set, short_ema (n − s values, bars s .. n − 1) and long_ema (as kvo).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::kvo
