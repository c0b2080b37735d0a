#pragma once
// Accumulation/distribution line: a running total of each bar's volume
// weighted by where its close lies within its range. The multiplier and the
// range guard defined here are the whole bar arithmetic of the line and of
// the Chaikin oscillator, on the one-series path and in the lanes alike; only
// the rounding of the addition differs between the two (see below).
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common.hpp"
#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::ad {

// The machine epsilon of doubles, 2^−52: a bar whose range is not above it
// carries no position of the close.
using common::kEpsilon;

// ((close − low) − high) + close over the range, rounded step by step in this
// order (not as 2·close − low − high, nor as two differences).
template <class T>
inline T multiplier(const T& high, const T& low, const T& close, const T& range) {
  T t = close - low;
  t = t - high;
  t = t + close;
  return t / range;
}

// A bar whose range is at most the epsilon (flat, inverted, or exactly the
// epsilon) leaves the line as it is; a NaN range does not pass the test, so
// a NaN high or low makes the line NaN. Fused multiply-add of the multiplier
// and the volume into the line, one rounding.
inline double accumulate(double ad, double high, double low, double close, double volume) {
  const double range = high - low;
  if (range <= kEpsilon) return ad;
  return std::fma(multiplier(high, low, close, range), volume, ad);
}

// The lanes' increment of one bar: the same guard (NaN counted, exactly the
// epsilon skipped), but the product is rounded on its own and then added to
// the line, where `accumulate` fuses the two. Lane-wise fused operations are
// a library call per lane on the baseline target, so the lanes keep the
// unfused sum; their values may differ from `accumulate` in the last bits,
// and the difference carries along the line. A skipped bar gives −0.0, the
// one double whose addition leaves every value as it is (±0 and NaN
// included), so `increment + line` is exactly "keep the line, or add the
// product". Computing the increment apart from the line keeps the line's own
// dependency to one addition per bar, and lets option sets share it.
template <class T>
inline T increment(const T& high, const T& low, const T& close, const T& volume) {
  using numeric::select;
  using numeric::splat;
  const T range = high - low;
  return select(range <= splat<T>(kEpsilon), splat<T>(-0.0), multiplier(high, low, close, range) * volume);
}

struct IndicatorState {
  double ad = 0.0;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing.
  ORVIK_JSON_RECORD(IndicatorState, ad)
};

constexpr std::size_t kInputs = 4;
constexpr std::size_t kOptions = 0;

// Inputs high, low, close, volume; no options; the flags are ignored. One
// output `ad` of n values, the line after each bar, starting from 0.0.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 0>& options = {},
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// Every bar has a value: one bar is enough.
constexpr std::uint64_t min_data() { return 1; }

}  // namespace orvik::indicators::ad
