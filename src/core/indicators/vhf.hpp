#pragma once
// Vertical horizontal filter over one series: per bar the range of the last
// `period` values over the sum of the last `period` absolute bar-to-bar
// changes (which span period + 1 values). The extremes are the rolling
// trackers of min/max; the sum is updated by difference and never
// recomputed, so its rounding history is part of the state.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::vhf {

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// The floor of the divisor: a sum of changes at or below it (or NaN) divides
// by this instead.
constexpr double kEps = 2.220446049250313e-16;

// The output of one bar, on doubles or on lanes.
template <class T>
inline T value(const T& highest, const T& lowest, const T& sum) {
  const T eps = simd_indicators::splat<T>(kEps);
  return (highest - lowest) / simd_indicators::blend(sum > eps, sum, eps);
}

// The running sum after one bar: the entering change |x - prev| less the
// leaving change |c| (older_a - older_b, either order), formed first, then
// added.
template <class T>
inline T advance_sum(const T& sum, const T& x, const T& prev, const T& leaving) {
  using simd_indicators::abs;
  return sum + (abs(x - prev) - abs(leaving));
}

// Rescan widths: the one-series calculation picks single values up to 13,
// blocks of 4 up to 24 and of 8 from 25; seeding and streaming take the
// trackers' own choice (4 / 29).
constexpr std::size_t indicator_width(std::uint64_t period) { return period <= 13 ? 1 : period <= 24 ? 4 : 8; }
constexpr std::size_t batch_width(std::uint64_t period) { return min::scan_width(period); }

struct State {
  min::State min_state;
  max::State max_state;
  double sum = 0.0;  // the changes of the current bar's window

  ORVIK_JSON_RECORD(State, min_state, max_state, sum)
};

// The state after bar p from real[0 .. p], its output into output[0]. The
// series must hold p + 1 values, p >= 1, output at least one cell.
State init_state(std::span<const double> real, std::uint64_t period, std::span<double> output);

struct IndicatorState {
  State state;
  std::vector<double> real;  // the last period + 1 inputs, oldest first
  std::uint64_t period = 0;

  // Wraps a state with a copy of the last period + 1 values of `real`.
  static IndicatorState make(const State& state, std::span<const double> real, std::uint64_t period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input. Streaming reads the leaving change and
  // the extremes' windows from `real`, so it must hold exactly period + 1
  // values with a period of at least 1; the trails must lie inside the
  // window (the lane kernels rescan only at exactly period - 1).
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, real, period)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// What min_data answers: the period's count plus one (wrapping).
inline std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::vhf
