#pragma once
// Mean deviation: the mean absolute distance of the last p values from their
// mean. The window's sum runs as the SMA's does (one difference added per
// bar, taken afresh where sma takes its sum afresh: window_watch.hpp); the
// deviations are summed over the whole window
// every bar, in 1, 4 or 8 partial sums chosen by the period alone, so that
// every path (one whole call, streaming, the lanes) adds them in one order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "indicators/sma.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::md {

constexpr std::size_t kInputs = 1;   // real
constexpr std::size_t kOptions = 1;  // period

struct IndicatorState {
  std::vector<double> real;  // the last `period` inputs, oldest first
  double multiplier = 0.0;   // 1.0 / period, used as stored
  double sum = 0.0;          // carries the rounding of every update since the seed
  std::uint64_t period = 0;
  window_watch::Watch watch;  // what the sum took in since it was last taken afresh

  // `real` becomes a copy of the last `period` values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t period, double sum, double multiplier,
                             const window_watch::Watch& watch);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: every bar pairs a new value with the one
  // `period` places before it and sums the deviations of the `period` values
  // ending at it, so `real` must hold exactly `period` values (more would
  // make the window routine write past the cells it was given), and the
  // period must be at least 1.
  std::optional<std::string> validate() const;
  // A state saved without a watch: the window's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, real, multiplier, sum, period, watch)
};

// How many partial sums the deviation total keeps: 1 up to period 4, 4 up to
// 200, 8 beyond.
constexpr std::size_t width(std::uint64_t period) { return period <= 4 ? 1 : period <= 200 ? 4 : 8; }

// The sum of |v(k) − mean| over the window v(0) … v(p − 1) (`at(k)` gives
// v(k)), p >= 1. Width 1 adds left to right. Width W keeps W partial sums
// over the whole blocks, s(j) taking v(W·b + j), then adds s(0) + s(1), the
// others in order, and the tail one value at a time.
template <std::size_t W, class T, class At>
inline T deviation_total(At&& at, std::uint64_t p, const T& mean) {
  if constexpr (W == 1) {
    T total = numeric::abs(at(0) - mean);
    for (std::uint64_t k = 1; k < p; ++k) total = total + numeric::abs(at(k) - mean);
    return total;
  } else {
    std::array<T, W> s;
    s.fill(numeric::splat<T>(0.0));
    const std::uint64_t whole = p / W * W;
    // Unrolled, the partial sums stay in registers.
    for (std::uint64_t b = 0; b < whole; b += W) {
#pragma GCC unroll 8
      for (std::size_t j = 0; j < W; ++j) s[j] = s[j] + numeric::abs(at(b + j) - mean);
    }
    T total = s[0] + s[1];
#pragma GCC unroll 8
    for (std::size_t j = 2; j < W; ++j) total = total + s[j];
    for (std::uint64_t k = whole; k < p; ++k) total = total + numeric::abs(at(k) - mean);
    return total;
  }
}

// Over x[0] … x[L − 1]: cell i of `md` (and of `sma` unless it is empty)
// belongs to x[p + i], for the L − p cells both hold. Returns the final sum;
// `watch` follows it.
double cycle_md(std::span<const double> x, std::uint64_t p, std::span<double> md, std::span<double> sma, double sum,
                double multiplier, window_watch::Watch& watch);

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The smallest accepted input length for a period count: p + 1, wrapping as
// the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::md
