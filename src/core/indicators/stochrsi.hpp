#pragma once
// Stochastic RSI: where the newest RSI value lies within the range of the
// last p RSI values, 0 at the window's lowest and 100 at its highest. The
// period serves both as the RSI period and as the window length. The window
// is kept in the mirror layout, so a rescan of its extremes reads one
// contiguous run; the extremes are rescanned only when they leave it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/ema.hpp"
#include "indicators/max_state.hpp"
#include "indicators/min_state.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/rsi.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::stochrsi {

using Window = ring_buffer::single_buffer::generic_buffer::Buffer<double>;
using Multipliers = rsi::Multipliers;
using rsi::multipliers;  // the RSI's factors for the period

// The widest range that rounding alone gives a window of p RSI values over
// prices that did not move. With u = 2^-53: each RSI value is
// (up / (up + down)) * 100, three roundings, so it is off by at most 3u of
// 100 and two values differ by 6u of 100 from that alone. While the price
// stands still, each bar scales up and down by e with one rounding each,
// which moves up / (up + down) = r by at most 2u * r * (1 - r) <= u / 2, half
// a u of 100 per bar; p - 1 such bars separate the oldest value of the
// window from the newest. (In practice the drift is a random walk: flat
// windows of 400 values came to a sixteenth of the bound.) A price move that
// shifts the RSI by less than this is below the RSI's own rounding error.
inline double flat_range(std::uint64_t period) {
  return (6.0 + 0.5 * (static_cast<double>(period) - 1.0)) * 100.0 * 0x1p-53;
}

// The stochastic value of one RSI value against its window's extremes: 0.0
// while the range is at or below `flat` (flat_range of the period), which
// is rounding and not movement (an ordered test, so a NaN range gives the
// quotient, NaN); otherwise the product with 100 is rounded before the
// division, so the top of the range can give the double just above 100,
// which is brought back to 100. Inlined into every loop: a call per four
// bars would pass its lanes through memory.
template <class T>
[[gnu::always_inline]] inline T stochastic(const T& rsi, const T& min, const T& max, const T& flat) {
  using numeric::select;
  const T range = max - min;
  return select(range <= flat, numeric::splat<T>(0.0),
                missing_bars::within(((rsi - min) * 100.0) / range, 0.0, 100.0));
}

// The rescans of every path by the period: single values up to 5, blocks of
// 4 up to 29, blocks of 8 from 30.
inline constexpr rolling_extreme::Scans kScans{5, 29};

struct State {
  Window buffer;  // the last p RSI values, mirror layout, capacity p
  min::State min_state;
  max::State max_state;
  rsi::State rsi_state;

  // Seeded over real[0 .. 2p − 1], which the caller has checked exist
  // (p >= 1): the RSI seed over bars 0 .. p, then the RSI values of bars
  // p .. 2p − 1 fill the window. The RSI of bars p + 1 .. 2p − 1 is written
  // into `rsi_out` right-aligned to the end of `real` (bar j to position
  // j − (real.size() − rsi_out.size()), where that is not negative).
  static State init_state(std::span<const double> real, std::uint64_t period, std::span<double> rsi_out);

  // One bar with rescans of width W: the RSI step, its push into the window,
  // the extremes (a tie moves an extreme to the newest bar), and the
  // stochastic value, which is returned; the RSI value goes to `rsi`.
  // `flat` is flat_range of the period.
  template <std::size_t W>
  double step(double x, const Multipliers& m, double flat, double& rsi) {
    rsi = rsi_state.update(x, m);
    buffer.push_mirrored(rsi);
    const std::span<const double> w = window();
    min_state.update<W>(w);
    max_state.update<W>(w);
    return stochastic(rsi, min_state.min, max_state.max, flat);
  }

  // The window oldest first: `count` values from slot `index` once full,
  // from slot 0 before.
  std::span<const double> window() const {
    return std::span<const double>(buffer.vals).subspan(buffer.count == buffer.capacity ? buffer.index : 0,
                                                        buffer.count);
  }

  // A saved window must be in the mirror layout and full: the step reads it
  // as one run of `capacity` values and rescans at that length.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(State, buffer, min_state, max_state, rsi_state)
};

// Advances `s` over every bar of `x` with rescans of width W, writing the
// stochastic values to `out` and, when `rsi_out` is not empty, the RSI values
// to it (both as long as `x`).
template <std::size_t W>
void cycle_stochrsi(std::span<const double> x, const Multipliers& m, State& s, std::span<double> out,
                    std::span<double> rsi_out);
extern template void cycle_stochrsi<1>(std::span<const double>, const Multipliers&, State&, std::span<double>,
                                       std::span<double>);
extern template void cycle_stochrsi<4>(std::span<const double>, const Multipliers&, State&, std::span<double>,
                                       std::span<double>);
extern template void cycle_stochrsi<8>(std::span<const double>, const Multipliers&, State&, std::span<double>,
                                       std::span<double>);

struct IndicatorState {
  std::uint64_t period = 0;
  Multipliers multipliers;
  State state;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: the window must hold exactly `period`
  // values (the extremes are rescanned at that age over that window), and
  // both trails must lie inside it, as the lane kernels rescan only when a
  // trail reaches period − 1.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, period, multipliers, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// Flag 0 selects the optional `rsi` line.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// 2p + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return 2 * period + 1; }
// The length the calculations require: 2p + 1 without wrapping.
constexpr std::uint64_t min_length(std::uint64_t period) {
  return common::sat_add(common::sat_mul(period, 2), 1);
}

}  // namespace orvik::indicators::stochrsi
