#pragma once
// TRIX: the one-bar rate of change, in percent, of the third stage of a
// triple exponential cascade. The cascade is tema::State, advanced by the
// TEMA step itself, so the tema, dema and ema lines TRIX offers are the
// triple average's own values, bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "indicator_types.hpp"
#include "indicators/dema.hpp"
#include "indicators/ema.hpp"
#include "indicators/tema.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::trix {

// One bar of the cascade; returns TRIX and leaves the bar's TEMA and DEMA
// values in `tema_v` and `dema_v`. The percentage is (new − old) · 100 / new
// in that order, with no guard: a zero third stage gives an infinity or NaN.
template <class T>
inline T step(T& ema1, T& ema2, T& ema3, const T& x, const T& alpha, const T& decay, T& tema_v, T& dema_v) {
  const T before = ema3;
  tema_v = tema::step(ema1, ema2, ema3, x, alpha, decay, dema_v);
  return (ema3 - before) * numeric::splat<T>(100.0) / ema3;
}

// The optional lines [tema, dema, ema], each at its full length or empty.
using OptionalLines = std::array<std::span<double>, 3>;

// The cascade after bar 3p − 3 of `values` (n >= 1, at least 3p − 1 values;
// checks nothing): the TEMA seeding up to bar 3p − 4, then one TEMA step at
// bar 3p − 3. `trix_len` is the TRIX line's length, values.size() − 3p + 2.
// Writes the optional cells of the bars it consumes, right-aligned to the
// end of `values`.
tema::State init_state(std::span<const double> values, std::uint64_t n, std::size_t trix_len,
                       const OptionalLines& lines);

struct IndicatorState {
  tema::State state;
  ema::Multipliers multipliers;

  // Flag 0 selects `tema`, flag 1 `dema`, flag 2 `ema`.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step indexes nothing and divides
  // only by the running average, as a freshly computed state would.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// Outputs [trix, tema, dema, ema].
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// The input length a count needs: 3n − 1 without wrapping; a count of 0 (no
// valid period) or one whose need lies past the largest count needs more
// than any series holds.
constexpr std::uint64_t min_length(std::uint64_t n) {
  if (n == 0 || n > std::numeric_limits<std::uint64_t>::max() / 3) return std::numeric_limits<std::uint64_t>::max();
  return 3 * n - 1;
}

// What Python's min_data answers: 3p − 1, where a count of 0 wraps to the
// largest count, which also stands for every need past it: min_length.
constexpr std::uint64_t min_data(std::uint64_t period) { return min_length(period); }

}  // namespace orvik::indicators::trix
