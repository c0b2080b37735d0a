#pragma once
// Double exponential moving average: two exponential stages in cascade (the
// second smooths the first), combined as fma(ema1, 2, −ema2). Its State is
// also the first two stages of the triple average and of TRIX.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "indicator_types.hpp"
#include "indicators/ema.hpp"
#include "indicators/output_lines.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::dema {

// An output line that ends with the last of `bars` bars. A line shorter than
// that has no cell for its first bars, and a value for such a bar is dropped;
// an empty (unselected) line drops everything.
struct Aligned {
  std::span<double> cells;
  std::size_t lead = 0;  // bars before the line's first cell

  static Aligned last(std::span<double> line, std::size_t bars) {
    const std::size_t k = std::min(bars, line.size());
    return {line.last(k), bars - k};
  }
  void put(std::size_t bar, double v) const {
    if (bar >= lead) cells[bar - lead] = v;
  }
};

using output_lines::same_lines;
using output_lines::stack_lines;

// Each optional line of `out` aligned to the last `bars` bars of line 0.
template <std::size_t L>
std::array<Aligned, L> aligned(indicator_types::Outputs& out, std::size_t bars) {
  std::array<Aligned, L> a;
  for (std::size_t k = 0; k < L; ++k) a[k] = Aligned::last(out[k + 1], bars);
  return a;
}

// Streams new bars: every selected line as long as the input, written by
// `run(x, line 0, the L optional lines aligned)`.
template <std::size_t L, class Run>
types::Result<indicator_types::Outputs> stream(const indicator_types::Inputs<1>& inputs,
                                               indicator_types::OptionalOutputs flags, Run&& run) {
  return output_lines::stream<L>(inputs, flags, [&](const indicator_types::Inputs<1>& in, indicator_types::Outputs& out) {
    run(in[0], std::span<double>(out[0]), aligned<L>(out, in[0].size()));
  });
}

// One bar of both stages; returns the DEMA value.
template <class T>
inline T step(T& ema1, T& ema2, const T& x, const T& alpha, const T& decay) {
  using numeric::fma;
  ema1 = ema::smooth(ema1, decay, x, alpha);
  ema2 = ema::smooth(ema2, decay, ema1, alpha);
  return fma(ema1, numeric::splat<T>(2.0), -ema2);
}

struct State {
  double ema1 = 0.0;
  double ema2 = 0.0;

  // Seeds both stages over every bar of `values` but the last `tail`: the
  // first stage from bar 0, the second from the first's value after bar
  // n − 1. First-stage values land in `ema_out`, right-aligned to the end of
  // `values`. Needs n >= 1 and at least n values; checks nothing.
  static State init_state(std::span<const double> values, std::size_t tail, std::uint64_t n,
                          std::span<double> ema_out);

  // Advances over `x`, one DEMA value per bar into `dema_out` (x.size()
  // cells) and the first stage into `ema_out`, aligned to `x`'s bars.
  void run(const ema::Multipliers& m, std::span<const double> x, std::span<double> dema_out, const Aligned& ema_out);

  ORVIK_JSON_RECORD(State, ema1, ema2)
};

struct IndicatorState {
  State state;
  ema::Multipliers multipliers;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// Flag 0 selects the first-stage line `ema`.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// The input length a count needs: 2n − 1 without wrapping; a count of 0 (no
// valid period) needs more than any series holds.
constexpr std::uint64_t min_length(std::uint64_t n) {
  if (n == 0 || n > std::numeric_limits<std::uint64_t>::max() / 2) return std::numeric_limits<std::uint64_t>::max();
  return 2 * n - 1;
}

// 2p − 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return 2 * period - 1; }

}  // namespace orvik::indicators::dema
