#pragma once
// Annualised volatility: the population deviation of the last `period`
// bar-to-bar returns, times the square root of 252. The returns wait in a
// ring to leave the window; their sums are a standard-deviation State, taken
// afresh from the ring where the returns it holds have fallen far below the
// largest it took in (window_watch.hpp): a price far from its window makes
// two such returns, the jump to it and the one back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "indicator_types.hpp"
#include "indicators/stddev.hpp"
#include "indicators/window_watch.hpp"
#include "indicators/stillness.hpp"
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

// The returns of prices x[0 .. len), the price before them `prev`, into
// `out`; the last price. Each return from its own two prices, four at a
// time: a chain through the previous price kept the loop to one at a time.
inline double returns_of(const double* x, double prev, std::size_t len, double* out) {
  if (len == 0) return prev;
  out[0] = bar_return(x[0], prev);
  std::size_t i = 1;
  for (; i + 4 <= len; i += 4) bar_return(numeric::Quad::load(x + i), numeric::Quad::load(x + i - 1)).store(out + i);
  for (; i < len; ++i) out[i] = bar_return(x[i], x[i - 1]);
  return x[len - 1];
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

// The watch of a full ring's returns (window_watch.hpp): the returns are what
// the sums take in, so a price far from its window is forgotten once both
// returns it made, the jump to it and the one back, have left.
window_watch::Watch watch_of(const Buffer<double>& ring);

struct State {
  Buffer<double> buffer;        // the last `period` returns; full, `index` at the oldest
  stddev::State stddev_state;   // their sum and sum of squares
  double prev_real = 0.0;       // the latest price

  // Over values[0 .. period]: `period` returns values[i] / values[i - 1] - 1
  // fill the ring, their plain (unfused) sums, and prev_real = values[period].
  static State init_state(std::span<const double> values, std::uint64_t period);

  // The step reads the oldest return at `index` of a full ring; a watch
  // read beside the sums stands beside its ring (window_watch::read_check).
  std::optional<std::string> validate() const;
  // A state saved without a watch: its ring's, the sums taken afresh.
  void json_complete();

  ORVIK_JSON_RECORD(State, buffer, stddev_state, prev_real)
};

// The sums of a full ring's returns taken afresh, oldest first, as the seed
// takes them: plain additions from +0.
stddev::State sums_of(const Buffer<double>& ring);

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
