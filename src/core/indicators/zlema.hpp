#pragma once
// Zero-lag exponential moving average: an exponential average of the input
// plus its change over a fixed lookback, which offsets the smoothing's delay.
// The one-series path, streaming and every lane go through the same step,
// whose one fused multiply-add is std::fma everywhere, so they carry the same
// doubles.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::zlema {

struct State {
  double zlema = 0.0;       // the last average (the seed before the first)
  double per = 0.0;         // 1 - multiplier
  double multiplier = 0.0;  // 2 / (p + 1)

  // The seed of a period p at bar L - 1 of `values` (L = lookback(p)).
  static State init_state(std::span<const double> values, std::uint64_t period);

  ORVIK_JSON_RECORD(State, zlema, per, multiplier)
};

// (p - 1) >> 1 for a period of at least 1.
constexpr std::uint64_t lag_of(std::uint64_t period) { return (period - 1) >> 1; }

// The lookback the step reads back over: the lag, at least 1.
constexpr std::uint64_t lookback(std::uint64_t period) { return std::max<std::uint64_t>(lag_of(period), 1); }

// One bar (on doubles or lanes): the de-lagged value ((x - x_back) + x) * a
// is rounded first, then fused into the average with one std::fma.
template <class S, class T>
inline T step(S& s, const T& x, const T& x_back) {
  using numeric::fma;
  s.zlema = fma(s.zlema, s.per, ((x - x_back) + x) * s.multiplier);
  return s.zlema;
}

struct IndicatorState {
  State state;
  std::vector<double> real;  // the last `lag` inputs, oldest first
  std::uint64_t lag = 0;     // the lookback

  // `real` becomes a copy of the last `lag` values of `series`.
  static IndicatorState make(std::span<const double> series, const State& state, std::uint64_t lag);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads each new bar's value `lag` places back, so `real` must
  // hold exactly `lag` values.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, real, lag)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The smallest accepted input length, lag + 1; a period of 0 wraps to 2^63
// as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return lag_of(period) + 1; }

// The length the batch frames require before they judge the period: a count
// of 0 (a period below 1, or NaN) needs one value instead of a wrapped lag,
// and is refused right after as InvalidOptions.
constexpr std::uint64_t min_length(std::uint64_t period) { return period == 0 ? 1 : min_data(period); }

// Advances `state` over `window` (`lookback` values before the first new bar,
// then one per bar), writing one average per bar into `out`.
void run(State& state, std::span<const double> window, std::uint64_t lookback, std::span<double> out);

}  // namespace orvik::indicators::zlema
