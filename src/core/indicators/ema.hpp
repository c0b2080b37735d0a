#pragma once
// Exponential moving average, and the smoothing step every exponential stage
// of the library shares (DEMA, TEMA, Wilder's smoothing, TRIX, Elder-ray, the
// lane kernels): the new value's product is rounded first, then fused with
// the carried average in one std::fma. Streaming and every lane width give
// the same bits only because they all go through `smooth`.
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

namespace orvik::indicators::ema {

// (weight of the new value, weight of the carried average).
using Multipliers = std::pair<double, double>;

// α = 2 / (n + 1) from the truncated count, and 1 − α by subtraction (not
// (n − 1) / (n + 1), which rounds differently).
inline Multipliers multipliers(std::uint64_t n) {
  const double alpha = 2.0 / (static_cast<double>(n) + 1.0);
  return {alpha, 1.0 - alpha};
}

// fma(prev, carry, x * weight), the product rounded first.
template <class T>
inline T smooth(const T& prev, const T& carry, const T& x, const T& weight) {
  using numeric::fma;
  return fma(prev, carry, x * weight);
}

// The average after value n − 1 of what value(t) gives (a double, or value t
// of every lane): value 0 enters unchanged, values 1 .. n − 1 are smoothed
// in. Needs max(n, 1) values.
template <class T, class Value>
inline T warm_up_of(std::uint64_t n, const T& carry, const T& weight, Value&& value) {
  T e = value(0);
  for (std::uint64_t t = 1; t < n; ++t) e = smooth(e, carry, value(t), weight);
  return e;
}

// The average after bar n − 1 of x: warm_up_of over its values.
double warm_up(std::span<const double> x, std::uint64_t n, const Multipliers& m);

struct IndicatorState {
  Multipliers multipliers;
  double ema = 0.0;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing
  // (a NaN or an infinity read back carries on as it would have).
  ORVIK_JSON_RECORD(IndicatorState, multipliers, ema)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

// Smooths every value of `x` into `e`, writing each new average to `out`
// (same length); returns the last. Wilder's smoothing uses it too, with its
// own carry and weight.
double smooth_series(double e, double carry, double weight, std::span<const double> x, std::span<double> out);

}  // namespace orvik::indicators::ema
