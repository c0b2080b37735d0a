#pragma once
// Ehlers' one-pole high-pass filter: removes the slow trend of one series and
// keeps the swings shorter than its period. Its state and step are also the
// first stage of the roofing filter, and every lane kernel runs the same step,
// so all paths give the same bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::highpass {

// (a1, g): the pole and the input gain.
using Multipliers = std::pair<double, double>;

// From the truncated count: θ = 2π / n with sine and cosine from one combined
// call, a1 = (1 − sin θ) / cos θ, g = (1 + a1) × 0.5.
Multipliers multipliers(std::uint64_t n);

// One bar in a number type T (double, or Lanes<K> for K lanes): the input
// difference and its gain each rounded, then one fused multiply-add.
template <class T>
inline T step(T& y1, T& prev_real, const T& x, const T& a1, const T& g) {
  using numeric::fma;
  const T hp = fma(a1, y1, (x - prev_real) * g);
  y1 = hp;
  prev_real = x;
  return hp;
}

// The running filter of one series; all zero before the first bar, the
// previous input included, so the first value is x0 × g.
struct State {
  double y1 = 0.0;         // the filter value of the latest bar
  double prev_real = 0.0;  // the input of the latest bar

  double update(double x, const Multipliers& m) { return step(y1, prev_real, x, m.first, m.second); }

  // Runs the step over every value of `x`, writing each to `out` (same length).
  void run(std::span<const double> x, const Multipliers& m, std::span<double> out);
  // Runs the step over every value of `x`, writing nothing.
  void warm_up(std::span<const double> x, const Multipliers& m);

  ORVIK_JSON_RECORD(State, y1, prev_real)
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

}  // namespace orvik::indicators::highpass
