#pragma once
// Chaikin volatility: how far an exponential average of the bar range has
// moved, in percent, against its own value `period` bars earlier. The
// averages wait in a ring of `period` slots: the slot the next bar
// overwrites holds the average that bar compares against.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/ema.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::cvi {

using ring_buffer::single_buffer::generic_buffer::Buffer;

constexpr std::size_t kInputs = 2;   // high, low
constexpr std::size_t kOptions = 1;  // period

// A bar's range, high − low; an inverted bar counts as no range (+0.0), and
// a NaN high or low gives NaN. No floor above 0: any fixed one is a price,
// and at the price of a small coin it outweighed the ranges themselves.
// 0 > r ? 0 : r (r where it is NaN or −0.0) is the processor's max, one
// instruction where the select was a compare and a blend.
template <class T>
inline T range(const T& high, const T& low) {
  const T r = high - low;
  return numeric::max_or_second(numeric::splat<T>(0.0), r);
}

// The rounding unit of a price level, |level| × 2^-52: an average range at or
// below it is no range at that level. Exact, so it scales with the prices.
template <class T>
inline T price_unit(const T& level) {
  return numeric::abs(level) * 0x1p-52;
}

// The change of `e` against `old` in percent: subtract, divide, scale, each
// rounded. Where `old` is no range at the price whose rounding unit is
// `unit` (an average that decayed over a still stretch, or no range ever),
// the quotient would be the residue of that decay, 1e17 and more: the change
// is 0 where `e` is no range either, +∞ where it is one (NaN where `e` is
// NaN). trvi shares it.
template <class T>
inline T change(const T& e, const T& old, const T& unit) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if constexpr (std::is_same_v<T, double>) {
    // No range before is rare: one predicted branch, nothing computed for it
    // on the other bars.
    if (old <= unit) [[unlikely]] return e <= unit ? 0.0 : e * inf;
    return ((e - old) / old) * 100.0;
  } else {
    // In the lanes too a branch, taken where any lane had no range before.
    using numeric::select;
    const auto none = old <= unit;
    const T v = ((e - old) / old) * 100.0;
    if (!numeric::any_set(none)) [[likely]] return v;
    const T zero = numeric::splat<T>(0.0);
    const T from_none = select(e <= unit, zero, e * inf);
    return select(none, from_none, v);
  }
}

// One bar: the range enters the average, which is then compared with `old`,
// the average `period` bars back; `unit` is price_unit of the bar's high.
template <class T>
inline T step(T& e, const T& r, const T& old, const T& unit, const T& alpha, const T& beta) {
  e = ema::smooth(e, beta, r, alpha);
  return change(e, old, unit);
}

// The ring seeded over bars 0 .. min(L, 2p − 1) − 1, L the shorter series:
// e(−1) is the first bar's range, so e(0) = fma(r(0), β, r(0) × α). After a
// full seeding it holds e(p − 1) .. e(2p − 2), full, `index` at the oldest.
// Needs p >= 1.
Buffer<double> init_state(std::span<const double> high, std::span<const double> low, std::uint64_t p);

// Advances the ring over the bars (each series at least out.size() long),
// writing bar i's value to out[i]. The ring is advanced as if full whatever
// its count, which is left as it is.
void cycle(std::span<const double> high, std::span<const double> low, std::span<double> out, Buffer<double>& ring,
           const ema::Multipliers& m);

struct IndicatorState {
  Buffer<double> state;          // the last `capacity` averages
  ema::Multipliers multiplier;   // (α, β): α weights the range, β the previous average

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads and writes the slots at `index` and `prev_idx` and wraps
  // at `capacity`: the ring must hold `capacity` >= 1 slots with both
  // positions below it and `count` at most it.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, multiplier)
};

// The shortest accepted series: the doubled period truncated with
// saturation (period 2.5 needs 5 bars, while p is 2).
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  return common::to_count(options[0] + options[0]);
}

// Inputs high, low; options [period]; no optional outputs. One output of
// n − 2p + 1 values, for bars 2p − 1 .. n − 1.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::cvi
