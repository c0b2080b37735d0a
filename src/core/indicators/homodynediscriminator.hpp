#pragma once
// Homodyne discriminator: the dominant cycle period of a price series. Each
// bar smooths the price, removes the trend with a four-tap Hilbert filter
// whose gain follows the measured period, forms the in-phase and quadrature
// components I1, Q1, advances both by 90 degrees to the phasor I2 + iQ2,
// multiplies it by the conjugate of the previous phasor (Re + iIm) and turns
// that product's phase angle into a period, limited and smoothed twice.
//
// The State and its step are shared by the whole MESA family (trendline,
// mama, msw, trendmode, ccfisher): they hold it by value as `hd` and advance
// it once per bar. The step is written once over the number type (double or
// a lane vector) and over the arctangent (the C library's on the one-series
// path, `lane_atan` in the lane kernels), so every lane rounds as the
// one-series step but for that arctangent.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "indicator_types.hpp"
#include "numeric/lane_math.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "ring_buffer/fixed_single_buffer/single_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::homodynediscriminator {

using Pair = numeric::Lanes<2>;
template <class T, std::size_t N>
using Ring = ring_buffer::fixed_single_buffer::single_buffer::FixedRingBuffer<T, N>;

// Bars the seeding consumes; the first output belongs to the bar after them.
inline constexpr std::size_t kWarmUp = 22;

struct State {
  Ring<double, 4> price_buf;
  Ring<double, 7> smooth_buf;
  Ring<double, 7> detrender_buf;
  Ring<Pair, 7> iq1_buf;  // (I1, Q1), stepped as one pair
  double i2_prev = 0.0;
  double q2_prev = 0.0;
  double re_prev = 0.0;
  double im_prev = 0.0;
  double period = 0.0;
  double smooth_period = 0.0;

  // The state after prices 0 .. 21 (at least 22 values; only those are read).
  static State init_state(std::span<const double> prices);

  // A saved state is outside input: the step writes every ring at its index
  // unchecked and reads it as a full ring, and the lane gather takes lane 0's
  // counts for all lanes; a state is always past its warm-up, so every ring
  // is full. Every owner of an `hd` runs this when it reads one.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(State, price_buf, smooth_buf, detrender_buf, iq1_buf, i2_prev, q2_prev, re_prev, im_prev, period,
                    smooth_period)
};

// The one-series arctangent.
struct LibmAtan {
  double operator()(double x) const { return std::atan(x); }
};

// ---- the step, over the number type T and the arctangent -----------------
//
// S is State (T = double) or a lane state with the same rings, whose pair
// ring is split into `i1_buf` and `q1_buf`. Taps are found from the ring's
// index with one conditional wrap; the step writes every ring at its index
// and never changes a count.

template <class R, class V>
inline void put(R& r, const V& v) {
  r.vals[r.index] = v;
  r.index = r.index + 1 == R::capacity ? 0 : r.index + 1;
}

// Tap j: the value written j writes before the newest (tap 0).
template <class R>
inline const auto& tap(const R& r, std::size_t j) {
  const std::uint64_t back = j + 1;
  return r.vals[r.index >= back ? r.index - back : r.index + R::capacity - back];
}

template <class T>
inline T constant(double v) {
  return numeric::splat<T>(v);
}

// The four-tap Hilbert filter over taps 0, 2, 4 and 6, times the gain.
template <class T>
inline T hilbert(const T& a0, const T& a2, const T& a4, const T& a6, const T& k) {
  using numeric::fused;
  return (fused(a0, constant<T>(0.0962), a2 * 0.5769) + fused(a4, constant<T>(-0.5769), a6 * -0.0962)) * k;
}

template <class T, class R>
inline T hilbert_of(const R& r, const T& k) {
  return hilbert<T>(tap(r, 0), tap(r, 2), tap(r, 4), tap(r, 6), k);
}

// 2π / atan(Im / Re) where Im and Re are both non-zero (a NaN counts as
// non-zero, ±0 as zero), else P. One series calls the arctangent only then;
// lanes compute it in every lane and keep it by mask.
template <class T, class Atan>
inline T candidate(const T& im, const T& re, const T& p, const Atan& atan) {
  constexpr double kTwoPi = 6.283185307179586;
  if constexpr (std::is_same_v<T, double>) {
    return im != 0.0 && re != 0.0 ? kTwoPi / atan(im / re) : p;
  } else {
    const T a = atan(im / re);
    const T zero = constant<T>(0.0);
    return numeric::select((im != zero) & (re != zero), constant<T>(kTwoPi) / a, p);
  }
}

// The second half of a step, after (I1, Q1) has been written: the 90-degree
// advance, the phasor product, the period measurement, its limits and both
// smoothings. k and P are the gain and the period before the step.
template <class T, class S, class Atan>
inline void measure(S& s, const T& i1, const T& q1, const T& k, const T& p, const Atan& atan) {
  using numeric::fused;
  using numeric::select;
  T ji, jq;
  if constexpr (requires { s.iq1_buf; }) {
    const Pair j = hilbert_of<Pair>(s.iq1_buf, Pair::splat(k));
    ji = j[0];
    jq = j[1];
  } else {
    ji = hilbert_of<T>(s.i1_buf, k);
    jq = hilbert_of<T>(s.q1_buf, k);
  }
  const T i2p = s.i2_prev, q2p = s.q2_prev;
  const T i2 = fused(i1 - jq, constant<T>(0.2), i2p * 0.8);
  const T q2 = fused(q1 + ji, constant<T>(0.2), q2p * 0.8);
  const T re = fused(i2, i2p, q2p * q2);
  const T im = fused(i2, q2p, (-i2p) * q2);
  s.i2_prev = i2;
  s.q2_prev = q2;
  s.re_prev = fused(re, constant<T>(0.2), s.re_prev * 0.8);
  s.im_prev = fused(im, constant<T>(0.2), s.im_prev * 0.8);

  const T c = candidate<T>(s.im_prev, s.re_prev, p, atan);
  // Against P: the smaller of c and 1.5 P, then the larger of that and
  // 0.67 P. A NaN candidate (a price that was not finite has reached the
  // smoothed parts, which keep it for good) stays NaN through both, and so
  // do the period and everything measured with it: there is no period to
  // measure any more, and a limit in its place would read as one.
  const T lo = p * 0.67, hi = p * 1.5;
  const T r1 = select(hi < c, hi, c);
  const T r2 = select(r1 < lo, lo, r1);
  T r3 = select(r2 < constant<T>(6.0), constant<T>(6.0), r2);  // a NaN passes both
  r3 = select(r3 > constant<T>(50.0), constant<T>(50.0), r3);
  s.period = fused(r3, constant<T>(0.2), p * 0.8);
  s.smooth_period = fused(s.period, constant<T>(0.33), s.smooth_period * 0.67);
}

// One homodyne step with price x. Afterwards tap 0 of the (I1, Q1) ring(s)
// holds this bar's pair and `period`, `smooth_period` this bar's values.
template <class T, class S, class Atan>
inline void step(S& s, const T& x, const Atan& atan) {
  using numeric::fused;
  const T p = s.period;
  put(s.price_buf, x);
  const T smooth = (fused(x, constant<T>(4.0), tap(s.price_buf, 1) * 3.0) +
                    fused(tap(s.price_buf, 2), constant<T>(2.0), tap(s.price_buf, 3))) *
                   0.1;
  const T k = fused(p, constant<T>(0.075), constant<T>(0.54));  // the previous bar's period
  put(s.smooth_buf, smooth);
  const T detrender = hilbert_of<T>(s.smooth_buf, k);
  put(s.detrender_buf, detrender);
  const T q1 = hilbert_of<T>(s.detrender_buf, k);
  const T i1 = tap(s.detrender_buf, 3);
  if constexpr (requires { s.iq1_buf; }) {
    Pair iq;
    iq.p[0] = numeric::v2d{i1, q1};
    put(s.iq1_buf, iq);
  } else {
    put(s.i1_buf, i1);
    put(s.q1_buf, q1);
  }
  measure<T>(s, i1, q1, k, p, atan);
}

// Steps `s` over every price, each bar's smooth_period into out[i]
// (out.size() == prices.size()).
void cycle(std::span<const double> prices, State& s, std::span<double> out);

struct IndicatorState {
  State state;

  // One dc_period per new bar; the flags are accepted and ignored.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  ORVIK_JSON_RECORD(IndicatorState, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 0;

// The shortest accepted series: the warm-up and one bar.
constexpr std::uint64_t min_data() { return kWarmUp + 1; }

// dc_period for bars 22 .. n − 1.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 0>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::homodynediscriminator
