#pragma once
// Ehlers' cyber cycle: each price enters a four-bar weighted smoothing, and
// the cycle is a recursive filter over the second difference of the smoothed
// prices, fed back through the two previous cycle values. Its trigger is the
// cycle of the bar before.
//
// The running State is also the cycle part (`cc`) of trendmode and ccfisher,
// which seed it with the same warm-up step and advance it with the same full
// step; the lane kernels of all three run that step too (`step` below, over
// double or Lanes<K>), so every path gives the same bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/fixed_single_buffer/aged_window.hpp"
#include "ring_buffer/fixed_single_buffer/single_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::cybercycle {

using ring_buffer::fixed_single_buffer::aged_window::AgedWindow;
using ring_buffer::fixed_single_buffer::single_buffer::FixedRingBuffer;

// (k0, k1, k2) = ((1 − α/2)², 2(1 − α), (1 − α)²): the weights of the second
// difference, of the last cycle value and (subtracted) of the one before.
using Multipliers = std::tuple<double, double, double>;

// u = 1 + α × (−0.5), v = 1 + α × (−1), k0 = u·u, k1 = 2·v, k2 = v·v, each
// operation rounded on its own.
Multipliers multipliers(double alpha);

// α must lie strictly between 0 and 1; written so that NaN fails it.
constexpr bool valid_alpha(double alpha) { return alpha > 0.0 && alpha < 1.0; }

// What the step reads, in a number type T: k2 negated once.
template <class T>
struct Weights {
  T k0, k1, neg_k2;
};

inline Weights<double> weights(const Multipliers& m) {
  const auto [k0, k1, k2] = m;
  return {k0, k1, -k2};
}

// The two halves of a bar after the warm-up, in a number type T (double, or
// Lanes<K> for K lanes). `difference` pushes the price and its smoothing into
// the rings of `s` (any record with the State's rings offering `push` and
// `ago`) and returns the second difference of the smoothed prices: three
// fused multiply-adds, none depending on α, so option sets over one series
// share it. `cycle` feeds it back through the two previous cycle values of
// `s`: two more. Returns the cycle; `trigger` receives the cycle of the bar
// before.
template <class S, class T>
[[gnu::always_inline]] inline T difference(S& s, const T& x) {
  using numeric::fma;
  using numeric::splat;
  s.price_buf.push(x);
  const T& p1 = s.price_buf.ago(2);
  const T& p2 = s.price_buf.ago(3);
  const T& p3 = s.price_buf.ago(4);
  const T smooth = (fma(p1, splat<T>(2.0), x) + fma(p2, splat<T>(2.0), p3)) * splat<T>(0.16666666666666666);
  s.smooth_buf.push(smooth);
  return fma(s.smooth_buf.ago(2), splat<T>(-2.0), smooth) + s.smooth_buf.ago(3);
}

template <class S, class T>
[[gnu::always_inline]] inline T cycle(S& s, const T& d, const Weights<T>& w, T& trigger) {
  using numeric::fma;
  const T c = fma(w.k0, d, fma(w.k1, s.cycle_prev, s.cycle_prev2 * w.neg_k2));
  trigger = s.cycle_prev;
  s.cycle_prev2 = s.cycle_prev;
  s.cycle_prev = c;
  return c;
}

// One bar after the warm-up on any record `s` with the State's four fields
// over T (the State itself, its Running form, or their lane forms): both
// halves.
template <class S, class T>
[[gnu::always_inline]] inline T step(S& s, const T& x, const Weights<T>& w, T& trigger) {
  return cycle(s, difference(s, x), w, trigger);
}

// What a step loop advances, in a number type T: the State's fields with its
// rings as aged windows, so that the loop keeps them in registers.
template <class T>
struct Running {
  AgedWindow<T, 4> price_buf;
  AgedWindow<T, 3> smooth_buf;
  T cycle_prev{};
  T cycle_prev2{};
};

// The first six bars of a new state fill the rings: from bar 2 on the cycle
// values are the short cycle ((p0 − 2·p1) + p2) / 4 of the prices, with no
// fused step.
struct State {
  FixedRingBuffer<double, 4> price_buf;   // the last four prices
  FixedRingBuffer<double, 3> smooth_buf;  // the last three smoothed prices
  double cycle_prev = 0.0;                // the cycle of the latest bar
  double cycle_prev2 = 0.0;               // the cycle of the bar before

  // The bars after which the rings are full and `update` takes over.
  static constexpr std::size_t kWarmUp = 6;

  // One warm-up bar (the seed step).
  void warm_up(double x);

  // One bar after the warm-up (the full step); `trigger` receives the cycle
  // of the bar before. Loops over many bars step running() instead and
  // settle() it after.
  double update(double x, const Weights<double>& w, double& trigger) { return step(*this, x, w, trigger); }

  Running<double> running() const;
  // Takes back a running() form of this state after `bars` full steps.
  void settle(const Running<double>& r, std::uint64_t bars);

  // The full step over every value of `x`: cycles to `out`, triggers to
  // `trigger` unless it is empty (both as long as `x`).
  void run(std::span<const double> x, const Weights<double>& w, std::span<double> out, std::span<double> trigger);

  // A new state after the warm-up over bars 0 to 5 of `prices` (at least 6).
  static State seed_warmup(std::span<const double> prices);

  // A new state after the warm-up and the full step of bar 6 (`prices` holds
  // at least 7): bar 6's cycle goes to out[0] and, when `trigger` is not
  // empty, its trigger (bar 5's short cycle) to trigger[0].
  static State init_state(std::span<const double> prices, const Multipliers& m, std::span<double> out,
                          std::span<double> trigger);

  // The full step writes the slots at the rings' indexes (the ring reader
  // keeps those below the capacities) and reads the three values before:
  // a saved state must be past its warm-up, its rings full. The lane kernels
  // also share the first lane's counts among all lanes.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(State, price_buf, smooth_buf, cycle_prev, cycle_prev2)
};

struct IndicatorState {
  Multipliers multipliers;
  State state;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The multipliers are plain doubles, used as read (a NaN or an infinity
  // only gives non-finite outputs); the State checks its rings.
  ORVIK_JSON_RECORD(IndicatorState, multipliers, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// The shortest series: the warm-up and one full step.
constexpr std::uint64_t kMinData = State::kWarmUp + 1;

// α is refused unless 0 < α < 1 (NaN included), then the series must hold 7
// bars. Flag 0 selects `trigger`. Outputs [cybercycle, trigger], n − 6 values
// each (trigger empty when not selected).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::cybercycle
