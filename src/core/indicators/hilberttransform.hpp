#pragma once
// Ehlers' Hilbert transform of the roofing-filtered price: the in-phase
// component is the roofing value three bars back, the quadrature a four-tap
// FIR over the roofing values of the bar and of two, four and six bars back
// (no period-dependent gain). The roofing and high-pass values computed on
// the way are optional outputs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/roofingfilter.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/fixed_single_buffer/aged_window.hpp"
#include "ring_buffer/fixed_single_buffer/single_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::hilberttransform {

using ring_buffer::fixed_single_buffer::aged_window::AgedWindow;
using ring_buffer::fixed_single_buffer::single_buffer::FixedRingBuffer;
using Multipliers = roofingfilter::Multipliers;
using roofingfilter::Coefficients;

// The components of one bar.
template <class T>
struct Components {
  T in_phase, quadrature;
};

// One bar in a number type T (double, or Lanes<K> for K lanes) on any record
// `s` with a seven-slot ring `buffer` (offering `push` and `ago`) and a
// roofing state `rf_state` over T: the roofing step, the push, then the taps
// read back from the push: r0 the value just pushed, rk the one k bars
// before. `roofing` and `highpass` receive the bar's filter values.
template <class S, class T>
[[gnu::always_inline]] inline Components<T> step(S& s, const T& x, const Coefficients<T>& c, T& roofing, T& highpass) {
  using numeric::fma;
  using numeric::splat;
  roofing = roofingfilter::step(s.rf_state.ss_state, s.rf_state.hp_state, x, c, highpass);
  s.buffer.push(roofing);
  const T a = fma(roofing, splat<T>(0.0962), s.buffer.ago(3) * splat<T>(0.5769));
  const T b = fma(s.buffer.ago(5), splat<T>(-0.5769), s.buffer.ago(7) * splat<T>(-0.0962));
  return {s.buffer.ago(4), a + b};
}

// The bars the seeding consumes: the roofing filter's warm-up of P bars, then
// seven more that fill the ring (saturating).
constexpr std::uint64_t warm_up(std::uint64_t larger) { return common::sat_add(larger, 7); }

// What a step loop advances: the State's fields with its ring as an aged
// window, so that the loop keeps them in registers.
struct Running {
  AgedWindow<double, 7> buffer;
  roofingfilter::State rf_state;
};

struct State {
  FixedRingBuffer<double, 7> buffer;  // the last seven roofing values
  roofingfilter::State rf_state;

  // The roofing step over every value of `x` with the in-phase and quadrature
  // components to their lines, the roofing and high-pass values to theirs
  // unless empty (every non-empty line as long as `x`).
  void run(std::span<const double> x, const Coefficients<double>& c, std::span<double> in_phase,
           std::span<double> quadrature, std::span<double> roofing, std::span<double> highpass);

  // A new state after the first P + 7 bars of `series` (the caller
  // guarantees them), P the larger count: the roofing filter's own seeding
  // over P bars, then seven bars into the ring. The optional lines are
  // aligned to the end of the series (a line of M cells takes bar i at cell
  // i − (L − M)); an empty one receives nothing.
  static State init_state(std::span<const double> series, std::uint64_t ss_count, std::uint64_t hp_count,
                          const Multipliers& m, std::span<double> roofing, std::span<double> highpass);

  // The step writes the slot at the ring's index (the ring reader keeps it
  // below 7) and reads the six values before it: a saved state must be past
  // its warm-up, its ring full. The lane kernels also share the first lane's
  // count among all lanes.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(State, buffer, rf_state)
};

struct IndicatorState {
  State state;
  Multipliers multipliers;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The multipliers are plain doubles, used as read (a NaN or an infinity
  // only gives non-finite outputs); the State checks its ring.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 2;

// ss_period, then hp_period, each refused unless at least 1 (NaN included);
// then the series must hold P + 8 bars (saturating). Flag 0 selects
// `roofing`, flag 1 `highpass`. Outputs [in_phase, quadrature: n − P − 7;
// roofing: n − P or empty; highpass: n − H or empty].
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 2>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The count of the larger period, a NaN one ignored (both NaN: count 0); the
// Python min_data adds 8 to it exactly.
inline std::uint64_t larger_count(double ss_period, double hp_period) {
  return roofingfilter::larger_count(ss_period, hp_period);
}

// The shortest series for the larger count P: P + 8, saturating.
std::uint64_t min_length(std::uint64_t larger);

}  // namespace orvik::indicators::hilberttransform
