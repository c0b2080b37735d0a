#pragma once
// SMA envelope: the simple moving average with a band a fixed fraction of it
// below and above. The average is the SMA's running sum times 1 / p, taken
// afresh where sma takes its sum afresh (window_watch.hpp); each
// band step rounds on its own (no fused multiply-add), in one order shared by
// the one-series path and the lanes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/sma.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::smaenvelope {

constexpr std::size_t kInputs = 1;   // real
constexpr std::size_t kOptions = 2;  // period, percentage

// (1 / period, percentage / 100), used as stored.
using Multipliers = std::pair<double, double>;

struct IndicatorState {
  std::vector<double> real;  // the last `period` inputs, oldest first
  double sum = 0.0;          // carries the rounding of every update since the seed
  std::uint64_t period = 0;
  Multipliers multipliers{};
  window_watch::Watch watch;  // what the sum took in since it was last taken afresh

  // `real` becomes a copy of the last `period` values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t period, double sum,
                             Multipliers multipliers, const window_watch::Watch& watch);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: every bar pairs a new value with the one
  // `period` places before it, so `real` must hold exactly `period` values
  // and the period must be at least 1.
  std::optional<std::string> validate() const;
  // A state saved without a watch: the window's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, real, sum, period, multipliers, watch)
};

// The bands around a mean: t = factor × middle, lower = middle − t,
// upper = t + middle.
template <class T>
inline std::array<T, 3> bands(const T& middle, const T& factor) {
  const T t = factor * middle;
  return {middle - t, middle, t + middle};
}

// One bar, shared by the one-series path and the lanes: [lower, middle, upper].
template <class T>
inline std::array<T, 3> step(T& sum, const T& newest, const T& leaving, const T& multiplier, const T& factor) {
  return bands(sma::step(sum, newest, leaving, multiplier), factor);
}

// The factor of a percentage: a true division, not a multiplication by 0.01.
inline Multipliers multipliers(std::uint64_t period, double percentage) {
  return {1.0 / static_cast<double>(period), percentage / 100.0};
}

// A period below 1 or NaN (which would count as 0), or a percentage not above
// 0 (−0.0 and NaN included, a NaN one giving bands of NaN on every bar), is
// refused.
inline bool valid_options(const std::array<double, kOptions>& options) {
  return common::valid_period(options[0]) && options[1] > 0.0;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The shortest series the options accept: p + 1, saturating.
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  return common::sat_add(common::to_count(options[0]), 1);
}

// Cells [0, cells) of the bands [lower, middle, upper] over x, cell j taking
// in x[p + j] and giving back x[j], from the sum of x[0 .. p) and its watch:
// the one-series loop, which a lane summed afresh at every bar runs too. The
// sum after the last cell.
double run(const double* x, std::uint64_t p, const std::array<double*, 3>& out, std::size_t cells, double sum,
           Multipliers m, window_watch::Watch& watch);

// p + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::smaenvelope
