#pragma once
// Keltner channel: an exponential average of the close (the middle line) and
// bands `step` average true ranges above and below it. The bar step is one
// template over doubles and lanes, so the option lanes round as the
// one-series path: two fused recurrences, everything else plain.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/atr.hpp"
#include "indicators/ema.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::keltnerchannel {

// ((t, u), (a, b)): the Wilder pair of the average true range, t = (p − 1)/p
// and u = 1 − t by subtraction, and the EMA pair a = 2/(p + 1), b = 1 − a.
using Multipliers = std::pair<atr::Multipliers, ema::Multipliers>;

Multipliers multipliers(std::uint64_t p);

inline constexpr std::size_t kOutputs = 5;  // lower, middle, upper, then the optional atr, tr

// The running values of a State in a kernel's number type.
template <class T>
struct Running {
  T atr, prev_close;  // the embedded average-true-range state
  T ema;

  // One bar; returns its [lower, middle, upper, atr, tr].
  std::array<T, kOutputs> step(const T& high, const T& low, const T& close, const T& t, const T& u, const T& a,
                               const T& b, const T& width) {
    const T tr = atr::step(atr, prev_close, high, low, close, t, u);
    ema = ema::smooth(ema, b, close, a);
    const T band = atr * width;
    return {ema - band, ema, ema + band, atr, tr};
  }
};

struct State {
  atr::State atr_state;
  double ema = 0.0;

  // The state after bar p − 1: the mean true range of bars 0 .. p − 1 (bar
  // 0's own range first; the true ranges of bars 1 .. p − 1 into
  // tr_out[0 .. p − 2] unless it is empty) and the EMA of closes 0 .. p − 1
  // under (a, b). Needs 1 <= p and p + 1 bars.
  static State init_state(std::span<const double> high, std::span<const double> low,
                          std::span<const double> close, double a, double b, std::uint64_t p,
                          std::span<double> tr_out);

  Running<double> running() const { return {atr_state.atr, atr_state.prev_close, ema}; }
  void store(const Running<double>& r) { *this = {{r.atr, r.prev_close}, r.ema}; }

  ORVIK_JSON_RECORD(State, atr_state, ema)
};

struct IndicatorState {
  Multipliers multipliers;
  State state;
  double step = 0.0;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step indexes and divides by nothing,
  // and any factors and step are a valid (if unusual) calculation.
  ORVIK_JSON_RECORD(IndicatorState, multipliers, state, step)
};

// The lengths of the lines over n bars under the period count p: the bands
// and atr cover bars p .. n − 1, tr bars 1 .. n − 1. Flags 0, 1 select atr, tr.
std::array<std::size_t, kOutputs> lengths(std::uint64_t p, std::size_t n, indicator_types::OptionalOutputs flags);

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 2;

// Inputs high, low, close; options [period, step]. A period below 1 or NaN,
// or a step at or below 0 or NaN, is InvalidOptions; fewer than p + 1 highs
// NotEnoughData; unequal series InvalidInputs.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::keltnerchannel
