#pragma once
// Annualised volatility: the population deviation of the last `period`
// bar-to-bar returns, times the square root of 252. The returns wait in a
// ring to leave the window; their sums are a standard-deviation State, taken
// afresh from the ring at a bar where a price far larger than every one the
// returns still cover leaves (window_refresh.hpp; `suspect` and `leaves`).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "indicator_types.hpp"
#include "indicators/stddev.hpp"
#include "indicators/stillness.hpp"
#include "indicators/window_refresh.hpp"
#include "json/json.hpp"
#include "numeric/lanes.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::volatility {

using ring_buffer::single_buffer::generic_buffer::Buffer;

// The double nearest to the square root of 252 (trading days in a year).
inline constexpr double kAnnualise = 15.874507866387544;

// The return of a bar once seeded: the difference is rounded, then divided.
// The seed divides first and subtracts 1 (State::init_state); the two round
// differently. No guard: a zero or non-finite price gives the IEEE result.
template <class T>
inline T bar_return(const T& x, const T& prev) {
  return (x - prev) / prev;
}

// The annualised deviation after `r` enters the window and `leaving` leaves
// (`still`: the window's returns are one value throughout).
template <class S, class T, class M>
inline T annualised(S& sums, const T& r, const T& leaving, const T& multiplier, const M& still) {
  return stddev::step(sums, r, leaving, multiplier, still).deviation * kAnnualise;
}

// How long the returns of a full ring have stood still: the newest return
// and how many of the newest returns equal it.
inline stddev::Stillness<double> still_returns(const Buffer<double>& ring) {
  const std::uint64_t c = ring.capacity;
  std::uint64_t at = ring.index == 0 ? c - 1 : ring.index - 1;
  const double last = ring.vals[at];
  double n = 0.0;
  for (std::uint64_t k = 0; k < c && ring.vals[at] == last; ++k) {
    n = n + 1.0;
    at = at == 0 ? c - 1 : at - 1;
  }
  return {last, n};
}

// One bar on a full ring whose `index` holds the oldest return; `still`
// counts the still returns (stillness::Count, or a Stillness) against
// `count`, the ring's capacity.
template <class T, class S, class Still, class N>
inline T advance(Buffer<T>& ring, S& sums, T& prev, Still& still, const T& x, const T& multiplier, const N& count) {
  const T r = bar_return(x, prev);
  const T leaving = ring.vals[ring.index];
  ring.push(r);
  prev = x;
  return annualised(sums, r, leaving, multiplier, still.next(r, count));
}

struct State {
  Buffer<double> buffer;        // the last `period` returns; full, `index` at the oldest
  stddev::State stddev_state;   // their sum and sum of squares
  double prev_real = 0.0;       // the latest price

  // Over values[0 .. period]: `period` returns values[i] / values[i - 1] - 1
  // fill the ring, their plain (unfused) sums, and prev_real = values[period].
  static State init_state(std::span<const double> values, std::uint64_t period);

  // The step reads the oldest return at `index` of a full ring.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(State, buffer, stddev_state, prev_real)
};

// A price a million times its level enters the sums through two returns, the
// jump to it and the fall back, and the window that holds it is the window of
// bars its returns cover: one longer than the period, its first bar the one
// the oldest return is taken over. At a bar, the bar leaving that window is
// the one the return leaving was taken over, and the sums are taken afresh
// where its price is far larger than every price of the window
// (window_refresh::leaves). The state keeps returns, not prices, so every
// path takes the prices relative to one another from the returns, a bar's
// price over the one before being 1 + its return: so they decide alike, and
// a price crossing 0 (a return of any size) decides nothing by itself.

// The test of a bar (next_suspect looks for the first that passes it):
// whether the price leaving is large beside the window's first, 1 +
// `leaving` (the return leaving) near 0. Every window that `leaves` takes
// passes it. A NaN gives false.
template <class T>
[[gnu::always_inline]] inline auto suspect(const T& leaving) {
  const T one = numeric::splat<T>(1.0);
  return window_refresh::suspect(one, one + leaving);
}

// The first bar i in [from, to) of the prices x, run from the state `s`
// before x[0], where `suspect` holds of the return leaving, else to: before
// bar `period` the return leaving is one the ring kept, from then on that of
// a price of x over the one before, which no calm stretch of prices
// (window_refresh::Range) makes suspect.
std::size_t next_suspect(const State& s, std::span<const double> x, std::size_t from, std::size_t to);

// Whether the price leaving is more than window_refresh::kLarge times every
// price of the window, `leaving` the return leaving and `returns` the
// window's returns after it, oldest first: the prices relative to the newest.
bool leaves(double leaving, std::span<const double> returns);

// The sums of a full ring's returns taken afresh, oldest first, as the seed
// takes them: plain additions from +0.
stddev::State sums_of(const Buffer<double>& ring);

// One bar of `advance` where the price leaving may be large beside the
// window (`suspect` held): the sums are taken afresh from the ring after the
// bar (`sums_of`) where that price leaves the window (`leaves`) and the sums
// before the bar are finite, else slid as `advance` slides them. `still`
// counts the still returns against the ring's capacity.
double advance_or_refresh(State& s, stillness::Count& still, double x, double multiplier);

struct IndicatorState {
  State state;
  double multiplier = 0.0;  // 1.0 / period

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  ORVIK_JSON_RECORD(IndicatorState, state, multiplier)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::volatility
