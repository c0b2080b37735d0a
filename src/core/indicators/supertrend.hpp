#pragma once
// SuperTrend: a stop line `step` average true ranges from the bar's mid
// price, below it while the trend is up (a lower band that may only rise),
// above it while the trend is down (an upper band that may only fall); the
// trend turns when the close crosses the previous value. The bar step is one
// template over doubles (the trend a bool) and lanes (the trend a lane
// mask), so every lane rounds and decides as the one-series path.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "indicator_types.hpp"
#include "indicators/atr.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::supertrend {

// (t, a): the Wilder pair of the average true range, t = (p − 1)/p and
// a = 1 − t by subtraction.
using Multipliers = atr::Multipliers;

inline constexpr std::size_t kOutputs = 4;  // supertrend, then the optional atr, tr, medprice

// The running values of a State in a kernel's number type: T for the doubles,
// M for the trend (bool, or a lane mask of all ones for an up trend).
template <class T, class M>
struct Running {
  T atr, prev_close;  // the embedded average-true-range state
  T prev_st, prev_ub, prev_lb;
  M trend;

  // One bar; returns its [supertrend, atr, tr, medprice].
  std::array<T, kOutputs> step(const T& high, const T& low, const T& close, const T& t, const T& a,
                               const T& width) {
    using numeric::blend;
    using numeric::select;
    const T tr = atr::step(atr, prev_close, high, low, close, t, a);
    const T off = width * atr;
    const T mid = (high + low) * 0.5;
    const T ub = mid + off;
    const T lb = mid - off;
    // A close equal to the previous value, or a NaN on either side, keeps the trend.
    const M up = (close > prev_st) | ((!(close < prev_st)) & trend);
    // Each band may only tighten; a NaN candidate keeps the carried band, a
    // NaN carried band takes the candidate, and a tie takes the candidate.
    const T lbr = blend((prev_lb > lb) | (lb != lb), prev_lb, lb);
    const T ubr = blend((prev_ub < ub) | (ub != ub), prev_ub, ub);
    // The band on the far side of the trend restarts from its raw value.
    prev_st = select(up, lbr, ubr);
    prev_lb = select(up, lbr, lb);
    prev_ub = select(up, ub, ubr);
    trend = up;
    return {prev_st, atr, tr, mid};
  }
};

struct State {
  atr::State atr_state;
  double prev_st = 0.0;  // the SuperTrend value of the last bar
  double prev_ub = 0.0;  // the upper band carried into the next bar
  double prev_lb = 0.0;  // the lower band carried into the next bar
  bool trend = false;    // true: up, following the lower band

  // Seeds the state after bar p − 1: the average true range over bars
  // 0 .. p − 1 (their true ranges from bar 1 on into tr_out[0 .. p − 2]),
  // then the band step of bar p − 1 from a zero state, its first band
  // clamped at zero; medprice_out[0 .. p − 1] takes the mid prices. Empty
  // lines are not written. Needs 1 <= p and p + 1 bars.
  static State init_state(std::span<const double> high, std::span<const double> low,
                          std::span<const double> close, double step, std::uint64_t p, std::span<double> tr_out,
                          std::span<double> medprice_out);

  Running<double, bool> running() const;
  void store(const Running<double, bool>& r);

  ORVIK_JSON_RECORD(State, atr_state, prev_st, prev_ub, prev_lb, trend)
};

struct IndicatorState {
  State state;
  Multipliers multipliers;
  double step = 0.0;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step indexes and divides by nothing,
  // and any factors and step are a valid (if unusual) calculation.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers, step)
};

// The lengths of the lines over n bars under the period count p: supertrend
// and atr cover bars p .. n − 1, tr bars 1 .. n − 1, medprice every bar.
// Flags 0, 1, 2 select atr, tr, medprice.
std::array<std::size_t, kOutputs> lengths(std::uint64_t p, std::size_t n, indicator_types::OptionalOutputs flags);

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 2;

// Inputs high, low, close; options [period, step]. A period below 1 or NaN,
// or a step at or below 0 or NaN, is InvalidOptions; fewer than p + 1 highs
// NotEnoughData; unequal series InvalidInputs.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::supertrend
