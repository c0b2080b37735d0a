#pragma once
// Simple moving average: a running sum of the last p values, updated by one
// subtraction and one addition per bar, and taken afresh from the window only
// after a value far larger than the rest has left it (window_watch.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::sma {

struct IndicatorState {
  std::vector<double> real;  // the last `period` inputs, oldest first
  double multiplier = 0.0;   // 1.0 / period
  double sum = 0.0;          // carries the rounding of every update since the seed
  std::uint64_t period = 0;
  window_watch::Watch watch;  // what the sum took in since it was last taken afresh

  // The multi-lane frames build their states with this: `real` becomes a copy
  // of the last `period` values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t period, double sum,
                             double multiplier, const window_watch::Watch& watch);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: the streaming step pairs each new bar
  // with the value `period` places before it, so `real` must hold exactly
  // `period` values and the period must be at least 1.
  std::optional<std::string> validate() const;
  // A state saved without a watch: the window's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, real, multiplier, sum, period, watch)
};

// The per-bar step, shared by the one-series path and the lanes.
template <class T>
inline T step(T& sum, T newest, T leaving, T multiplier) {
  sum = (newest - leaving) + sum;
  return multiplier * sum;
}

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
                                indicator_types::OptionalOutputs flags = std::nullopt);

// The smallest accepted input length for a period count: p + 1, wrapping as
// the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

// Seed over the first `period` values, added one at a time in order.
inline double seed_sum(std::span<const double> series, std::uint64_t period) {
  double sum = 0.0;
  for (std::uint64_t k = 0; k < period; ++k) sum = sum + series[k];
  return sum;
}

// The same over `count` terms from first[0] on, of one series (a pointer) or
// of a pair of lanes (a pointer of each, lane_walk::PairTap), lane by lane.
template <class P>
inline auto sum_of(const P& first, std::uint64_t count) {
  using T = std::remove_cvref_t<decltype(first[0])>;
  T sum = numeric::splat<T>(0.0);
  window_watch::afresh_each(0, count, [&](std::uint64_t k) { sum = sum + first[k]; });
  return sum;
}

// Cells [0, out.size()) of the mean over x, cell j taking in x[p + j] and
// giving back x[j], from the sum of x[0 .. p) and its watch: the one-series
// loop, which a lane summed afresh at every bar runs too (`cold` where no
// lane before it read x: window_sum::Series). The sum after the last cell.
double run(std::span<const double> x, std::uint64_t p, double sum, double multiplier, std::span<double> out,
           window_watch::Watch& watch, bool cold = false);

// The watch of a sum just taken from `window` (window_watch.hpp).
window_watch::Watch seeded_watch(std::span<const double> window);

}  // namespace orvik::indicators::sma
