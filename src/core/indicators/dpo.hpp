#pragma once
// Detrended price oscillator: the value `dpo_period` = period / 2 + 1 bars back
// less the simple moving average of the last `period` values. The average is
// the simple moving average's running sum times 1 / period, taken afresh
// where sma takes its sum afresh (window_watch.hpp), so the optional `sma`
// output is bit for bit what `sma` gives for the same series.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/sma.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::dpo {

// The lag of the detrended value: at least 1 and at most the period.
constexpr std::uint64_t lag(std::uint64_t period) { return period / 2 + 1; }

// One bar: `entering` joins the window sum and `leaving` drops out; returns
// the lagged value less the average and leaves the average in `average`.
template <class T>
inline T step(T& sum, const T& entering, const T& leaving, const T& lagged, const T& multiplier, T& average) {
  average = sma::step(sum, entering, leaving, multiplier);
  return lagged - average;
}

struct IndicatorState {
  std::vector<double> real;  // the last `period` inputs, oldest first
  double multiplier = 0.0;   // 1.0 / period, used as stored
  double sum = 0.0;          // carries the rounding of every update since the seed
  std::uint64_t dpo_period = 0;
  std::uint64_t period = 0;
  window_watch::Watch watch;  // what the sum took in since it was last taken afresh

  // `real` becomes a copy of the last `period` values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t period, std::uint64_t dpo_period,
                             double sum, double multiplier, const window_watch::Watch& watch);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: each new bar reads the leaving value
  // `period` places back and the lagged value `dpo_period` places back from
  // `real`, so the window must hold `period` values and 1 <= dpo_period <= period.
  std::optional<std::string> validate() const;
  // A state saved without a watch: the window's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, real, multiplier, sum, dpo_period, period, watch)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// Outputs: dpo, then sma when flag 0 selects it (else empty).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// Cells [0, out.size()) over w, cell j the bar of w[period + j] (the sum
// giving back w[j], the lagged value w[period − dpo_period + j]), from the
// sum of w[0 .. period) and its watch; `sma` empty where not selected: the
// one-series loop, which a lane summed afresh at every bar runs too. The sum
// after the last cell.
double advance(double sum, const double* w, std::uint64_t period, std::uint64_t dpo_period, double multiplier,
               std::span<double> out, std::span<double> sma, window_watch::Watch& watch);

// period + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::dpo
