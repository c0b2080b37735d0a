#pragma once
// Williams accumulation/distribution: a running total that adds, on a bar
// whose close rises above the previous close, the close's distance above the
// true-range low (the lower of the previous close and the bar's low), on one
// whose close falls, the (negative) distance below the true-range high, and
// +0.0 on an unchanged bar. No options; seeded from bar 0, so n bars give
// n − 1 values.
#include <array>
#include <cstddef>
#include <optional>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::wad {

// One bar, over doubles or lanes of them. The low counts only
// on a rising bar and the high only on a falling one, and on those bars the
// previous close is a number; so taking the low only when it lies below the
// previous close (and the high only when above) gives the previous close for
// a NaN low or high and the true-range bound otherwise. The term is never
// −0.0 and is added on every bar, +0.0 included.
template <class T>
[[gnu::always_inline]] inline T step(T& prev_close, T& wad, const T& high, const T& low, const T& close) {
  using numeric::select;
  const T& p = prev_close;
  const T range_low = select(low < p, low, p);
  const T range_high = select(high > p, high, p);
  const T term = select(close > p, close - range_low,
                        select(close < p, close - range_high, numeric::splat<T>(0.0)));
  wad = wad + term;
  prev_close = close;
  return wad;
}

struct IndicatorState {
  double prev_close = 0.0;  // the close of the last bar taken in
  double wad = 0.0;         // the last output; a calculation starts it at +0.0

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing
  // (a NaN or an infinity read back carries on as it would have).
  ORVIK_JSON_RECORD(IndicatorState, prev_close, wad)
};

// One series as walk() sees it: bar i's high, low and close at high[i],
// low[i], close[i], its output cell for bar i at out[i - from], and the
// state it moves.
struct Track {
  const double* high;
  const double* low;
  const double* close;
  double* out;
  IndicatorState* state;
};

// Bars [from, to) of K series side by side, lane j on tracks[j], by the step
// on Lanes<K>: the one-series run is K = 1, and the batch form walks its
// assets a pair at a time, so that one running total, which adds bar after
// bar, does not leave the processor waiting on each addition. The step runs
// on vectors even for one lane, where its selects are masks and blends: on
// plain doubles they branch, and rises and falls come at random.
template <std::size_t K>
void walk(const std::array<Track, K>& tracks, std::size_t from, std::size_t to) {
  using L = numeric::Lanes<K>;
  std::array<const double*, K> high, low, close;
  std::array<double*, K> out;
  for (std::size_t j = 0; j < K; ++j) {
    high[j] = tracks[j].high + from;
    low[j] = tracks[j].low + from;
    close[j] = tracks[j].close + from;
    out[j] = tracks[j].out;
  }
  L p = L::gather([&](std::size_t j) { return tracks[j].state->prev_close; });
  L w = L::gather([&](std::size_t j) { return tracks[j].state->wad; });
  const auto at = [](const std::array<const double*, K>& series, std::size_t t) {
    if constexpr (K == 1) return L::splat(series[0][t]);
    else return L::gather([&](std::size_t j) { return series[j][t]; });
  };
  for (std::size_t t = 0; t < to - from; ++t) {
    const L v = step(p, w, at(high, t), at(low, t), at(close, t));
    for (std::size_t j = 0; j < K; ++j) out[j][t] = v[j];
  }
  for (std::size_t j = 0; j < K; ++j) *tracks[j].state = {.prev_close = p[j], .wad = w[j]};
}

constexpr std::size_t kInputs = 3;  // high, low, close
constexpr std::size_t kOptions = 0;
constexpr std::size_t kMinData = 2;

// The flags are ignored: wad has no optional output.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 0>& options = {},
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::wad
