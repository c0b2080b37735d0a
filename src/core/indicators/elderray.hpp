#pragma once
// Elder-ray: each bar's high and low measured from an exponential average of
// the close (bull and bear power). The average is the EMA's own smoothing
// step, so it is bit for bit the `ema` indicator's line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/ema.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::elderray {

// The output lines of one run, each as long as the run; `ema` may be empty
// (not selected).
struct Lines {
  std::span<double> bull;
  std::span<double> bear;
  std::span<double> ema;
};

// One bar over doubles or lanes: smooths the close into `e` (EMA factor
// pair (weight, carry)) and returns [bull, bear, ema]. Every form takes its
// bars through here, so all of them round alike.
template <class T>
inline std::array<T, 3> step(T& e, const T& high, const T& low, const T& close, const T& weight, const T& carry) {
  e = ema::smooth(e, carry, close, weight);
  return {high - e, low - e, e};
}

// `step` over every bar of the slices (all as long as out.bull); returns the
// last average.
double run(double e, const ema::Multipliers& m, std::span<const double> high, std::span<const double> low,
           std::span<const double> close, const Lines& out);

struct IndicatorState {
  ema::Multipliers multipliers;
  double ema = 0.0;

  // Flag 0 selects `ema`.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step indexes and divides by nothing.
  ORVIK_JSON_RECORD(IndicatorState, multipliers, ema)
};

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 1;

// Inputs [high, low, close]; outputs [bull, bear, ema], flag 0 selecting `ema`.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1 as the Python min_data answers it: the largest count stands for
// itself, as the length rule takes it.
constexpr std::uint64_t min_data(std::uint64_t period) { return common::sat_add(period, 1); }

}  // namespace orvik::indicators::elderray
