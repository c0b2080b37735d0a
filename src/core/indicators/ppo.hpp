#pragma once
// Percentage price oscillator: the absolute oscillator's pair of averages,
// the difference expressed in percent of the long average. Its line starts
// one bar later than apo's would (at bar L), and a long average at or below
// the machine epsilon (or NaN) divides by the epsilon instead.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/apo.hpp"
#include "indicators/ema.hpp"
#include "numeric/lanes.hpp"
#include "types.hpp"

namespace orvik::indicators::ppo {

using common::kEpsilon;

struct Percentage {
  static constexpr std::uint64_t first_bar(std::uint64_t long_count) { return long_count; }
  static constexpr std::uint64_t min_length(std::uint64_t long_count) { return common::sat_add(long_count, 1); }
  // ((short − long) × 100) / d, rounded after each operation, d the long
  // average when above 0, else the epsilon. The floor is for a long average
  // that is 0 or negative only: as a floor under every average it was a
  // price, and prices of a coin below it (1e-16) divided by it.
  template <class T>
  static T value(const T& short_ema, const T& long_ema) {
    if constexpr (std::is_same_v<T, double>) {
      // A branch that goes one way while the prices are positive, instead of
      // a select of the divisor on the division's path.
      if (long_ema > 0.0) [[likely]] return ((short_ema - long_ema) * 100.0) / long_ema;
      return ((short_ema - long_ema) * 100.0) / kEpsilon;
    } else {
      using numeric::select;
      const T eps = numeric::splat<T>(kEpsilon), zero = numeric::splat<T>(0.0);
      return ((short_ema - long_ema) * 100.0) / select(long_ema > zero, long_ema, eps);
    }
  }
};

}  // namespace orvik::indicators::ppo

namespace orvik::indicators::apo {
extern template struct PairState<ppo::Percentage>;
extern template struct PairIndicatorState<ppo::Percentage>;
}  // namespace orvik::indicators::apo

namespace orvik::indicators::ppo {

// The same fields and JSON form as apo's states.
using State = apo::PairState<Percentage>;
using IndicatorState = apo::PairIndicatorState<Percentage>;

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 2;

// Lines [ppo, short_ema, long_ema]: ppo and long_ema from bar L, short_ema
// from bar S.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// L + 1. The Python min_data answers it; it saturates where the exact answer
// (2^64 for the largest count) has no 64-bit value.
constexpr std::uint64_t min_data(std::uint64_t long_count) { return Percentage::min_length(long_count); }

}  // namespace orvik::indicators::ppo
