#pragma once
// True range: the largest of a bar's own range and its distances from the
// previous close. `true_range` is the one definition every calculation of the
// library uses (atr, natr, their lane kernels and the indicators that embed
// the average true range), so the comparison order and with it the NaN
// behaviour are the same on every path.
#include <array>
#include <cstddef>
#include <optional>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::tr {

// Each choice keeps its first operand only when it compares greater, so a
// NaN high or low gives NaN, while a NaN previous close leaves high − low.
// A low above the high is not clamped: the largest term still wins.
// Always inlined: GCC otherwise calls it from the four-bar loop below with
// every operand passed through memory.
template <class T>
[[gnu::always_inline]] inline T true_range(const T& high, const T& low, const T& prev_close) {
  using numeric::abs;
  using numeric::select;
  const T from_high = abs(high - prev_close);
  const T range = high - low;
  const T m = select(from_high > range, from_high, range);
  const T from_low = abs(low - prev_close);
  return select(from_low > m, from_low, m);
}

// The true ranges of m bars into out, the bar before the first closing at
// prev_close. None depends on another, so they go four bars at a time; each
// rounds as the bar-by-bar one.
inline void true_ranges(const double* high, const double* low, const double* close, double prev_close,
                        std::size_t m, double* out) {
  using Four = numeric::Lanes<4>;
  if (m == 0) return;
  out[0] = true_range(high[0], low[0], prev_close);
  std::size_t j = 1;
  for (; j + Four::size <= m; j += Four::size)
    true_range(Four::load(high + j), Four::load(low + j), Four::load(close + j - 1)).store(out + j);
  for (; j < m; ++j) out[j] = true_range(high[j], low[j], close[j - 1]);
}

// The three series (high, low, close) from bar `bar` on.
inline indicator_types::Inputs<3> from_bar(const indicator_types::Inputs<3>& inputs, std::size_t bar) {
  return {inputs[0].subspan(bar), inputs[1].subspan(bar), inputs[2].subspan(bar)};
}

struct IndicatorState {
  double prev_close = 0.0;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing.
  ORVIK_JSON_RECORD(IndicatorState, prev_close)
};

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 0;

// Inputs high, low, close; no options; the flags are ignored. One output of
// n − 1 values, the true range of bars 1 .. n − 1.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 0>& options = {},
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::tr
