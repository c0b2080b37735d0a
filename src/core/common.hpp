#pragma once
// Checks and conversions every indicator shares.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>

#include "types.hpp"

namespace orvik::common {

using Series = std::span<const double>;

// The machine epsilon of doubles (2^-52): the one guard value, a floor under
// a divisor or a zero test where an indicator's definition puts one.
inline constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// NotEnoughData when the first series is shorter than `min_len`, then
// InvalidInputs at the first later series whose length differs. Only lengths
// are read.
types::Result<void> validate_inputs(std::span<const Series> inputs, std::uint64_t min_len);
inline types::Result<void> validate_inputs(std::initializer_list<Series> inputs, std::uint64_t min_len) {
  return validate_inputs(std::span<const Series>(inputs.begin(), inputs.size()), min_len);
}

// An option double as a count: truncation, NaN and negatives give 0, values at
// or past 2^64 give the largest count. A plain cast would be undefined there.
constexpr std::uint64_t to_count(double x) {
  if (!(x > 0.0)) return 0;  // NaN, zero, negatives
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

// A period must satisfy x >= 1; written so that NaN fails it.
constexpr bool valid_period(double x) { return x >= 1.0; }

// Length arithmetic that cannot wrap past a length check.
constexpr std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = a + b;
  return r < a ? std::numeric_limits<std::uint64_t>::max() : r;
}
constexpr std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}
constexpr std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace orvik::common
