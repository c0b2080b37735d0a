#pragma once
// Ehlers' two-pole super smoother: each input averaged with the one before,
// fed back through the two previous filter values. Its state and step are
// also the second stage of the roofing filter, and every lane kernel runs the
// same step, so all paths give the same bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::supersmoother {

// (c2, c3, c1): the two feedback weights and the input weight, stored whole
// (the step uses half of c1).
using Multipliers = std::tuple<double, double, double>;

// From the truncated count, each operation rounded on its own: u = π / n,
// e = exp(−1.414 u), k = cos(1.414 u), d = exp(u × −2.828) (its own call, not
// e²), c2 = k (e + e), c3 = −d, c1 = (1 − c2) + d.
Multipliers multipliers(std::uint64_t n);

// The step's input weight h = c1 × 0.5, formed once per call.
inline double input_weight(const Multipliers& m) { return std::get<2>(m) * 0.5; }

// One bar in a number type T (double, or Lanes<K> for K lanes):
// f = fma(h, prev + x, fma(c2, y1, y2 × c3)).
template <class T>
inline T step(T& y1, T& y2, T& prev_real, const T& x, const T& c2, const T& c3, const T& h) {
  using numeric::fma;
  const T t = y2 * c3;
  const T inner = fma(c2, y1, t);
  const T f = fma(h, prev_real + x, inner);
  y2 = y1;
  y1 = f;
  prev_real = x;
  return f;
}

// The running filter of one series; all zero before the first bar, the
// previous input included, so the first value is h × x0.
struct State {
  double y1 = 0.0;         // the filter value of the latest bar
  double y2 = 0.0;         // the filter value of the bar before
  double prev_real = 0.0;  // the input of the latest bar

  double update(double x, double c2, double c3, double h) { return step(y1, y2, prev_real, x, c2, c3, h); }

  // Runs the step over every value of `x`, writing each to `out` (same length).
  void run(std::span<const double> x, const Multipliers& m, std::span<double> out);
  // Runs the step over every value of `x`, writing nothing.
  void warm_up(std::span<const double> x, const Multipliers& m);

  ORVIK_JSON_RECORD(State, y1, y2, prev_real)
};

struct IndicatorState {
  Multipliers multipliers;
  State state;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Doubles only: nothing indexes or divides by them (a NaN or an infinity
  // read back carries on as it would have). The multipliers read are used as they are.
  ORVIK_JSON_RECORD(IndicatorState, multipliers, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// The period is refused unless it is at least 1 (NaN included), then the
// series must hold n + 1 bars.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// n + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::supersmoother
