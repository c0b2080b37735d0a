#pragma once
// Triple exponential moving average: three exponential stages in cascade,
// combined as fma(ema1, 3, fma(ema2, −3, ema3)). Its State, seeding and JSON
// form are shared with TRIX, which holds a tema::State as its own `state`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/dema.hpp"
#include "indicators/ema.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::tema {

// One bar of the three stages; returns the TEMA value and leaves the DEMA
// value of the bar in `dema`.
template <class T>
inline T step(T& ema1, T& ema2, T& ema3, const T& x, const T& alpha, const T& decay, T& dema) {
  using numeric::fma;
  dema = dema::step(ema1, ema2, x, alpha, decay);
  ema3 = ema::smooth(ema3, decay, ema2, alpha);
  return fma(ema1, numeric::splat<T>(3.0), fma(ema2, numeric::splat<T>(-3.0), ema3));
}

// The optional lines a seeding or a run writes: (dema, ema), each empty when
// not selected.
using OptionalLines = std::pair<std::span<double>, std::span<double>>;

struct State {
  dema::State dema_state;
  double ema3 = 0.0;

  // Seeds the three stages over every bar of `values` but the last `tail`
  // (callers pass L − 3n + 3, so the seeding ends with bar 3n − 4): the
  // first two as dema::State::init_state does up to bar 2n − 3, then bar
  // 2n − 2, from which the third stage starts equal to the second. The DEMA
  // and first-stage values of the bars seeded land in `outputs`, right-aligned
  // to the end of `values`; no TEMA value is computed. Needs n >= 1 and at
  // least 2n − 1 values; checks nothing. Note the order: n before `tail`.
  static State init_state(std::span<const double> values, std::uint64_t n, std::size_t tail,
                          OptionalLines outputs);

  // Advances over `x`, one TEMA value per bar into `tema_out` (x.size()
  // cells) and the optional values into their lines, aligned to `x`'s bars.
  void run(const ema::Multipliers& m, std::span<const double> x, std::span<double> tema_out,
           const dema::Aligned& dema_out, const dema::Aligned& ema_out);

  ORVIK_JSON_RECORD(State, dema_state, ema3)
};

struct IndicatorState {
  State state;
  ema::Multipliers multipliers;

  // Flag 0 selects `dema`, flag 1 `ema`.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// Outputs [tema, dema, ema]; flag 0 selects `dema`, flag 1 `ema`.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// The input length a count needs: 3n − 2 without wrapping; a count of 0 (no
// valid period) needs more than any series holds.
constexpr std::uint64_t min_length(std::uint64_t n) {
  if (n == 0) return std::numeric_limits<std::uint64_t>::max() - 1;
  if (n > std::numeric_limits<std::uint64_t>::max() / 3) return std::numeric_limits<std::uint64_t>::max();
  return 3 * n - 2;
}

// 3p − 2, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return 3 * period - 2; }

}  // namespace orvik::indicators::tema
