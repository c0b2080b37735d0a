#pragma once
// Ehlers' roofing filter: the high-pass filter removes the trend, and the
// super smoother then smooths the high-pass values, leaving the cycles
// between the two periods. Both stages run from bar 0 on; the smoother sees
// the unsettled high-pass values of the warm-up too. The Hilbert transform
// embeds this State and advances it with the same step.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/highpass.hpp"
#include "indicators/supersmoother.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::roofingfilter {

// ((c2, c3, c1), (a1, g)): the super smoother's from ss_period, then the
// high-pass filter's from hp_period.
using Multipliers = std::pair<supersmoother::Multipliers, highpass::Multipliers>;

Multipliers multipliers(std::uint64_t ss_count, std::uint64_t hp_count);

// What the step reads, in a number type T: the multipliers with h = c1 × 0.5
// formed once.
template <class T>
struct Coefficients {
  T c2, c3, h, a1, g;
};

inline Coefficients<double> coefficients(const Multipliers& m) {
  const auto [c2, c3, c1] = m.first;
  return {c2, c3, supersmoother::input_weight(m.first), m.second.first, m.second.second};
}

// One bar of both stages, high-pass first, in a number type T: `ss` and `hp`
// are any records with the stages' fields (a State's members, or their lane
// mirrors). Returns the roofing value; `hp_value` receives the high-pass value.
template <class SS, class HP, class T>
inline T step(SS& ss, HP& hp, const T& x, const Coefficients<T>& c, T& hp_value) {
  hp_value = highpass::step(hp.y1, hp.prev_real, x, c.a1, c.g);
  return supersmoother::step(ss.y1, ss.y2, ss.prev_real, hp_value, c.c2, c.c3, c.h);
}

// The larger period count: the warm-up of the filter.
constexpr std::uint64_t warm_up(std::uint64_t ss_count, std::uint64_t hp_count) {
  return std::max(ss_count, hp_count);
}

struct State {
  supersmoother::State ss_state;  // fed the high-pass values: prev_real is the latest one
  highpass::State hp_state;

  double update(double x, const Coefficients<double>& c, double& hp_value) {
    return step(ss_state, hp_state, x, c, hp_value);
  }

  // Runs the step over every value of `x`: roofing values to `roofing`, and
  // high-pass values to `highpass` unless it is empty (both as long as `x`).
  void run(std::span<const double> x, const Coefficients<double>& c, std::span<double> roofing,
           std::span<double> highpass);

  // The state after the warm-up: the step from the zero state over bars 0 to
  // W − 1 (W the larger count), or to the end of a shorter series. `highpass`
  // is aligned to the end of the series: a window of M cells receives the
  // high-pass value of every warm-up bar i ≥ L − M at cell i − (L − M); an
  // empty window, or one longer than the series, receives nothing. No
  // roofing value is written.
  static State init_state(std::span<const double> series, std::uint64_t ss_count, std::uint64_t hp_count,
                          const Multipliers& m, std::span<double> highpass);

  ORVIK_JSON_RECORD(State, ss_state, hp_state)
};

struct IndicatorState {
  Multipliers multipliers;
  State state;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Doubles only: nothing indexes or divides by them (a NaN or an infinity
  // read back carries on as it would have). The multipliers read are used as they are,
  // and so is a smoother input that differs from the high-pass value.
  ORVIK_JSON_RECORD(IndicatorState, multipliers, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 2;

// ss_period, then hp_period, each refused unless at least 1 (NaN included);
// then the series must hold W + 1 bars. Flag 0 selects `highpass`.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The count of the larger period, a NaN one ignored (both NaN: NaN, count 0).
std::uint64_t larger_count(double ss_period, double hp_period);

// W + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t larger) { return larger + 1; }

}  // namespace orvik::indicators::roofingfilter
