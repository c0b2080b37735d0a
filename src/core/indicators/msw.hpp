#pragma once
// MESA sine wave: the last P prices taken as one full cycle. Their discrete
// Fourier coefficient at the fundamental 2π/P gives a phase, reported as its
// sine and as the sine 45 degrees ahead (the lead).
//
// The one-series path seeds the coefficient rp + i·ip over the first window
// and then slides it: one rotation by 2π/P, minus the leaving price, plus the
// entering one, so rounding accumulates from bar to bar. The batch frames
// return states summed afresh over each lane's last window instead, which
// continue the same way up to that rounding.
//
// This header also holds what the adaptive sine wave shares: its factor
// tables, the blocked fused sum of a window, and the phase rule.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/lane_math.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::msw {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kQuarterPi = 0.7853981633974483;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kRootHalf = 0.7071067811865476;  // the double nearest √2/2
// A real part of at most this magnitude gives no usable angle.
inline constexpr double kFlat = 0.001;

// The running transform of one window and the rotation by one step.
struct State {
  double rp = 0.0;  // Σ price × cosine factor
  double ip = 0.0;  // Σ price × sine factor
  double wr = 0.0;  // cos(2π/P)
  double wi = 0.0;  // sin(2π/P)

  ORVIK_JSON_RECORD(State, rp, ip, wr, wi)
};

// The factors of the window slots, slot 0 the oldest: slot j at the angle
// ((P − 1 − j) · 2π) · inv_period, so the newest slot has factors 1 and 0.
struct Twiddles {
  std::vector<double> cos;
  std::vector<double> sin;
};
Twiddles precompute_twiddles(std::uint64_t period, double inv_period);

// The C library's sine and cosine of x from one call.
struct SinCos {
  double sin, cos;
};
SinCos sin_cos(double x);

// (wr, wi): the rotation by one step of 2π/P.
State rotation(double inv_period);

struct IndicatorState {
  State state;
  std::vector<double> real;  // the last `period` prices, oldest first
  std::uint64_t period = 0;
  std::vector<double> cos_twiddles;
  std::vector<double> sin_twiddles;

  // A state summed afresh over the last `period` prices of `prices` (at least
  // that many), with new factor tables: what the batch frames return.
  static IndicatorState make(std::span<const double> prices, std::uint64_t period, double inv_period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: streaming pairs each new price with the
  // one `period` places before it in `real`, and a period of 0 has no window.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, real, period, cos_twiddles, sin_twiddles)
};

// ---- sums over a window --------------------------------------------------

struct Sums {
  double re, im;
};

// Σ cos[j]·x[j] and Σ sin[j]·x[j] over j < w, each term fused onto its
// accumulator: for w >= 8 eight partial sums by j mod 8 over the whole blocks
// of eight, added left to right, then the remaining terms fused onto the
// total one at a time; below 8 a single chain from +0.0. The partials are
// independent chains, held as four lane pairs per part; their grouping and
// the order of the reduction decide the last bits.
inline Sums blocked_sums(const double* cos, const double* sin, const double* x, std::size_t w) {
  using L = simd_indicators::Lanes<2>;  // partials 2q and 2q + 1
  using simd_indicators::fused;
  double re = 0.0, im = 0.0;
  const std::size_t blocks = w / 8;
  if (blocks > 0) {
    L a0 = L::zero(), a1 = L::zero(), a2 = L::zero(), a3 = L::zero();
    L b0 = L::zero(), b1 = L::zero(), b2 = L::zero(), b3 = L::zero();
    for (std::size_t j = 0; j < 8 * blocks; j += 8) {
      const L v0 = L::load(x + j), v1 = L::load(x + j + 2), v2 = L::load(x + j + 4), v3 = L::load(x + j + 6);
      a0 = fused(L::load(cos + j), v0, a0);
      a1 = fused(L::load(cos + j + 2), v1, a1);
      a2 = fused(L::load(cos + j + 4), v2, a2);
      a3 = fused(L::load(cos + j + 6), v3, a3);
      b0 = fused(L::load(sin + j), v0, b0);
      b1 = fused(L::load(sin + j + 2), v1, b1);
      b2 = fused(L::load(sin + j + 4), v2, b2);
      b3 = fused(L::load(sin + j + 6), v3, b3);
    }
    re = ((((((a0[0] + a0[1]) + a1[0]) + a1[1]) + a2[0]) + a2[1]) + a3[0]) + a3[1];
    im = ((((((b0[0] + b0[1]) + b1[0]) + b1[1]) + b2[0]) + b2[1]) + b3[0]) + b3[1];
  }
  for (std::size_t j = 8 * blocks; j < w; ++j) {
    re = std::fma(cos[j], x[j], re);
    im = std::fma(sin[j], x[j], im);
  }
  return {re, im};
}

// The seed of the one-series path and of IndicatorState::make: blocked_sums,
// except that a window of 4 to 7 prices first adds four single products,
// ((a0 + a1) + a2) + a3, and then folds in the rest.
Sums seed(const Twiddles& t, std::span<const double> window);

// ---- one bar --------------------------------------------------------------

// The slide of the one-series path: the coefficient rotated by one step, the
// leaving price taken away and the entering one added at angle 0.
inline void slide(State& s, double entering, double leaving) {
  const double t = (-s.ip) * s.wi;
  const double u = std::fma(s.wr, s.rp, t);
  const double v = s.rp * s.wi;  // the real part before this bar
  s.ip = std::fma(s.wr, s.ip, v);
  s.rp = (entering - leaving) + u;
}

// The phase of rp + i·ip in [0, 2π], over double or lanes and the
// arctangent (the C library's, or lane_atan). Where |rp| is at most kFlat
// the angle is a half turn, signed as ip (a NaN ip counts as not negative),
// so the result is 3π/2 for rp >= 0 or NaN and π/2 for rp < 0. One series
// calls the arctangent only where it is used; lanes compute it everywhere
// and keep it by mask.
template <class T, class Atan>
inline T phase(const T& rp, const T& ip, const Atan& atan) {
  namespace d = simd_indicators::lane_math_detail;
  using simd_indicators::select;
  const auto c = [](double v) { return simd_indicators::splat<T>(v); };
  T a;
  if constexpr (std::is_same_v<T, double>) {
    a = std::fabs(rp) > kFlat ? atan(ip / rp) : (ip < 0.0 ? -kPi : kPi);
  } else {
    const T q = atan(ip / rp);
    a = select(d::magnitude(rp) > c(kFlat), q, select(ip < c(0.0), c(-kPi), c(kPi)));
  }
  a = select(rp < c(0.0), a + c(kPi), a);
  a = a + c(kHalfPi);
  a = select(a < c(0.0), a + c(kTwoPi), a);
  return select(a > c(kTwoPi), a + c(-kTwoPi), a);
}

// Sine and lead sine of a phase on the one-series path.
struct Bar {
  double sine, lead;
};
inline Bar outputs(double phi) {
  const SinCos sc = sin_cos(phi);
  return {sc.sin, std::fma(sc.sin, kRootHalf, sc.cos * kRootHalf)};
}

// One bar of the one-series path: slide, phase, outputs.
inline Bar step(State& s, double entering, double leaving) {
  slide(s, entering, leaving);
  return outputs(phase<double>(s.rp, s.ip, [](double q) { return std::atan(q); }));
}

// ---- the adaptive sine wave's factor tables -------------------------------

// Row P − 6 for the window lengths P = 6 .. 50; entry j < P at the angle
// (k · 2π) / P with k = P − 1 − j (the product rounded, then the quotient),
// from the C library's cos and sin; entries past P are 0.0.
inline constexpr std::size_t kTableRows = 45;
inline constexpr std::size_t kTableWidth = 50;
inline constexpr std::size_t kShortestCycle = 6;
using TwiddleTable = std::array<std::array<double, kTableWidth>, kTableRows>;

// The two tables, built together at the first use of either (thread-safe);
// one definition serves the one-series path and the lanes.
const TwiddleTable& MSW_COS_TWIDDLES();
const TwiddleTable& MSW_SIN_TWIDDLES();

// ---- entry points ----------------------------------------------------------

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// The shortest accepted series for a period count: P + 1, wrapping at the
// largest count as the Python min_data answers it (the checks saturate).
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

// msw_sine and msw_lead for bars P .. n − 1.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::msw
