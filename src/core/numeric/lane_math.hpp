#pragma once
// Transcendental functions of the lane kernels, written out from IEEE
// operations and correctly rounded fused multiply-adds so that a lane never
// calls the C library per bar: a lane's result is the same bits whatever its
// lane group, its pair partner or the instruction-set level, and the cost is
// a fixed number of vector operations. Each routine is one template over the
// number type (double or Lanes<K>), so a test can run the one-series step
// with the lane routine and compare lanes with it bit for bit. These results
// differ from the C library's in the last bits; a kernel that uses one says so.
//
// Kept out of lanes.hpp: only the cycle kernels need it.
//
// lane_atan serves the homodyne period of every cycle kernel and the phase of
// the msw kernels; lane_sin serves the msw kernels' sine and lead sine.
//
// Kernels that must call the C library per lane instead, because their
// description keeps a lane equal to the one-series path there:
//   - adaptivemsw (every batch kernel): the phase's `atan` and the combined
//     sine-cosine of its outputs are the C library's, lane by lane; only its
//     dominant-cycle period takes `lane_atan`.
//   - trendmode and ccfisher, the multi-option kernels: one series, so the
//     homodyne step runs once per bar for the whole group on the one-series
//     path, with the C library's `atan`, and every lane matches the one-series
//     results bit for bit.
// A C library call is the same function at every instruction-set level, so
// these keep the levels' bits equal too.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#if defined(__FMA__) || defined(__SSE4_1__) || defined(__AVX__)
#include <immintrin.h>
#endif

#include "numeric/lanes.hpp"

namespace orvik::numeric {

// a·b + c with one rounding in every lane: the lanes' fma under the name
// the cycle kernels use. Without the instruction a pair at a time, unrolled
// here: a loop over the pairs of the library's fma calls stays a loop, its
// operands in memory.
inline double fused(double a, double b, double c) { return std::fma(a, b, c); }

template <std::size_t K>
[[gnu::always_inline]] inline Lanes<K> fused(const Lanes<K>& a, const Lanes<K>& b, const Lanes<K>& c) {
#ifndef __FMA__
  if constexpr (K > 1) {
    Lanes<K> r;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((r.p[I] = fma(Lanes<2>{{a.p[I]}}, Lanes<2>{{b.p[I]}}, Lanes<2>{{c.p[I]}}).p[0]), ...);
    }(std::make_index_sequence<Lanes<K>::P>{});
    return r;
  }
#endif
  return fma(a, b, c);
}

#ifdef __AVX__
inline Quad fused(const Quad& a, const Quad& b, const Quad& c) { return fma(a, b, c); }
#endif

// The smaller and the larger of a and b where a NaN operand gives way to the
// other (IEEE minNum and maxNum, as fmin and fmax), branch-free: a blend, and
// a second one that puts a back where the first gave a NaN. Only the sign of
// a zero result may differ from the C library's fmin and fmax.
template <class T>
inline T min_ignoring_nan(const T& a, const T& b) {
  const T r = select(a < b, a, b);
  return select(r != r, a, r);
}
template <class T>
inline T max_ignoring_nan(const T& a, const T& b) {
  const T r = select(a > b, a, b);
  return select(r != r, a, r);
}

namespace lane_math_detail {

inline constexpr std::uint64_t kSignBit = 0x8000000000000000ULL;

// The sign bit of x alone (also for NaN and −0.0); abs clears it.
inline double sign_of(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & kSignBit); }
// y with its sign bit exclusive-ored with the sign bit of `sign`.
inline double flip_by(double y, double sign) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(y) ^ std::bit_cast<std::uint64_t>(sign));
}

template <std::size_t K>
Lanes<K> sign_of(const Lanes<K>& x) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i)
    r.p[i] = std::bit_cast<v2d>(std::bit_cast<v2u>(x.p[i]) & v2u{kSignBit, kSignBit});
  return r;
}
template <std::size_t K>
Lanes<K> flip_by(const Lanes<K>& y, const Lanes<K>& sign) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i)
    r.p[i] = std::bit_cast<v2d>(std::bit_cast<v2u>(y.p[i]) ^ std::bit_cast<v2u>(sign.p[i]));
  return r;
}

// Rounded toward zero to an integral double.
inline double trunc(double x) { return std::trunc(x); }
template <std::size_t K>
Lanes<K> trunc(const Lanes<K>& x) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) {
#ifdef __SSE4_1__
    r.p[i] = _mm_round_pd(x.p[i], _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
#else
    r.p[i] = v2d{std::trunc(x.p[i][0]), std::trunc(x.p[i][1])};
#endif
  }
  return r;
}

// A quadrant count: an integral double n >= 0 as a signed 64-bit integer.
// A cast is undefined past the range, so NaN gives the smallest integer (as
// the processor's conversion does) and n >= 2^63 a multiple of four above
// 2^55, which the guard of lane_sin turns into a zero.
inline std::int64_t quadrant(double n) {
  if (n < 9223372036854775808.0) return static_cast<std::int64_t>(n);
  return n != n ? std::numeric_limits<std::int64_t>::min() : std::int64_t{1} << 62;
}

template <std::size_t K>
struct Quadrants {
  v2m p[Lanes<K>::P];
};
// Below 2^52 (every phase a kernel passes) the count is read from the bits
// of n + 2^52, exact there, for a whole pair at once; a pair with a larger
// count or a NaN takes the conversion lane by lane.
template <std::size_t K>
Quadrants<K> quadrant(const Lanes<K>& n) {
  constexpr double kTwo52 = 4503599627370496.0;
  Quadrants<K> q;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) {
    const v2m small = n.p[i] < v2d{kTwo52, kTwo52};
    if (small[0] && (K == 1 || small[1]))
      q.p[i] = std::bit_cast<v2m>(n.p[i] + v2d{kTwo52, kTwo52}) - std::bit_cast<v2m>(v2d{kTwo52, kTwo52});
    else
      q.p[i] = v2m{quadrant(n.p[i][0]), quadrant(n.p[i][1])};
  }
  return q;
}

inline bool above(std::int64_t k, std::int64_t limit) { return k > limit; }
inline bool odd(std::int64_t k) { return (k & 1) != 0; }
// −0.0 where bit 1 of k is set (the quadrant's sign), else +0.0.
inline double half_turn_sign(std::int64_t k) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(k & 2) << 62);
}

template <std::size_t K>
Mask<K> above(const Quadrants<K>& k, std::int64_t limit) {
  Mask<K> m;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) m.p[i] = k.p[i] > v2m{limit, limit};
  return m;
}
template <std::size_t K>
Mask<K> odd(const Quadrants<K>& k) {
  Mask<K> m;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) m.p[i] = (k.p[i] & v2m{1, 1}) != v2m{0, 0};
  return m;
}
template <std::size_t K>
Lanes<K> half_turn_sign(const Quadrants<K>& k) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i)
    r.p[i] = std::bit_cast<v2d>(std::bit_cast<v2u>(k.p[i] & v2m{2, 2}) << 62);
  return r;
}

#ifdef __AVX__
inline Quad sign_of(const Quad& x) { return {std::bit_cast<v4d>(std::bit_cast<v4u>(x.v) & kSignBit)}; }
inline Quad flip_by(const Quad& y, const Quad& sign) {
  return {std::bit_cast<v4d>(std::bit_cast<v4u>(y.v) ^ std::bit_cast<v4u>(sign.v))};
}
inline Quad trunc(const Quad& x) { return {__builtin_ia32_roundpd256(x.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }

struct QuadCounts {
  v4m v;
};
// As for Lanes<K>: the bits of n + 2^52 where all four are below 2^52.
inline QuadCounts quadrant(const Quad& n) {
  constexpr double kTwo52 = 4503599627370496.0;
  const v4d two52 = {kTwo52, kTwo52, kTwo52, kTwo52};
  const v4m small = n.v < two52;
  if (small[0] && small[1] && small[2] && small[3])
    return {std::bit_cast<v4m>(n.v + two52) - std::bit_cast<v4m>(two52)};
  return {v4m{quadrant(n.v[0]), quadrant(n.v[1]), quadrant(n.v[2]), quadrant(n.v[3])}};
}
inline QuadMask above(const QuadCounts& k, std::int64_t limit) { return {k.v > limit}; }
inline QuadMask odd(const QuadCounts& k) { return {(k.v & 1) != 0}; }
inline Quad half_turn_sign(const QuadCounts& k) { return {std::bit_cast<v4d>(std::bit_cast<v4u>(k.v & 2) << 62)}; }
#endif

}  // namespace lane_math_detail

// The Cephes double-precision arctangent, in radians, in [−π/2, π/2]. |x| is
// reduced by tan(3π/8) and 0.66 (both limits in the middle range) to z, a
// rational function of degree 4 over 5 in z² gives atan(z), and π/4 or π/2,
// each a double plus its low part, is added back; the sign of x is restored
// by exclusive or, so −0 stays −0 and lane_atan(−x) = −lane_atan(x). Every
// lane computes every step, the three ranges chosen by masks: the kernels
// compute it for all lanes and discard by mask. Nine fused multiply-adds per
// lane (four for each polynomial, one for r).
template <class T>
inline T lane_atan(const T& x) {
  namespace d = lane_math_detail;
  const auto c = [](double v) { return splat<T>(v); };
  constexpr double kP0 = -0.8750608600031904, kP1 = -16.157537187333652, kP2 = -75.00855792314705,
                   kP3 = -122.88666844901361, kP4 = -64.85021904942025;
  constexpr double kQ0 = 24.858464901423062, kQ1 = 165.02700983169885, kQ2 = 432.88106049129027,
                   kQ3 = 485.3903996359137, kQ4 = 194.5506571482614;
  constexpr double kTan3PiBy8 = 2.414213562373095, kLower = 0.66;
  constexpr double kPiBy2 = 1.5707963267948966, kPiBy2Low = 6.123233995736766e-17;
  constexpr double kPiBy4 = 0.7853981633974483, kPiBy4Low = 3.061616997868383e-17;

  const T sign = d::sign_of(x);
  const T t = numeric::abs(x);
  // Ordered comparisons: a NaN is in neither, and becomes 0/0 below.
  const auto notbig = t <= c(kTan3PiBy8);
  const auto notsmall = t >= c(kLower);

  T a = select(notbig, t, c(0.0));
  a = select(notsmall, a + c(-1.0), a);
  T b = select(notbig, c(1.0), c(0.0));
  b = b + select(notsmall, t, c(-0.0));
  // Small range t, middle (t − 1)/(1 + t), large −1/t.
  const T z = a / b;
  const T s = select(notsmall, select(notbig, c(kPiBy4), c(kPiBy2)), c(0.0));
  const T f = select(notsmall, select(notbig, c(kPiBy4Low), c(kPiBy2Low)), c(0.0));

  const T w = z * z;
  T p = fused(w, c(kP0), c(kP1));
  p = fused(w, p, c(kP2));
  p = fused(w, p, c(kP3));
  p = fused(w, p, c(kP4));
  T q = w + c(kQ0);
  q = fused(w, q, c(kQ1));
  q = fused(w, q, c(kQ2));
  q = fused(w, q, c(kQ3));
  q = fused(w, q, c(kQ4));
  const T r = fused(p / q, w, c(1.0));
  const T y = (s + z * r) + f;
  return d::flip_by(y, sign);
}

// lane_atan as a function object, for the steps written over the arctangent.
struct LaneAtan {
  template <class T>
  T operator()(const T& x) const {
    return lane_atan(x);
  }
};

// The sine, in radians, after the Cephes double-precision sine and cosine:
// |x| is reduced by the nearest multiple n of π/2 (halves away from zero),
// with π/2 in three parts by fused steps, and both polynomials are evaluated
// on the remainder r; the quadrant n picks the sine or the cosine polynomial,
// bit 1 of n and the sign of x the sign. Past 2^55 quadrants the remainder
// means nothing and the result is a zero with the sign of x; a NaN or an
// infinity gives NaN. Every lane computes every step and the quadrant's
// cases are chosen by masks. Fifteen fused multiply-adds per lane (three
// for the reduction, five for the sine, seven for the cosine); the results
// agree with the C library's sine within a few units in the last place of 1.
template <class T>
inline T lane_sin(const T& x) {
  namespace d = lane_math_detail;
  const auto c = [](double v) { return splat<T>(v); };
  constexpr double kTwoByPi = 0.6366197723675814, kBelowHalf = 0.49999999999999994;
  constexpr double kD1 = 1.5707963109016418, kD2 = 1.5893254712295857e-08, kD3 = 6.123233995736766e-17;
  constexpr double kS0 = 1.5896230157654656e-10, kS1 = -2.5050747762857807e-08, kS2 = 2.7557313621385722e-06,
                   kS3 = -0.0001984126982958954, kS4 = 0.008333333333322118, kS5 = -0.1666666666666663;
  constexpr double kC0 = -1.1358536521387682e-11, kC1 = 2.087570084197473e-09, kC2 = -2.755731417929674e-07,
                   kC3 = 2.4801587288851704e-05, kC4 = -0.0013888888888873056, kC5 = 0.041666666666666595;
  constexpr std::int64_t kGuard = std::int64_t{1} << 55;

  const T a = numeric::abs(x);
  const T y = a * c(kTwoByPi);
  // Halves away from zero: the addend takes the sign of y, then truncation.
  const T n = d::trunc(y + d::flip_by(c(kBelowHalf), d::sign_of(y)));
  const auto k = d::quadrant(n);

  T r = fused(n, c(-kD1), a);
  r = fused(n, c(-kD2), r);
  r = fused(n, c(-kD3), r);
  const T w = r * r;

  T s = fused(w, c(kS0), c(kS1));
  s = fused(w, s, c(kS2));
  s = fused(w, s, c(kS3));
  s = fused(w, s, c(kS4));
  s = s * w + c(kS5);
  T sr = r * fused(w, s, c(1.0));

  T g = fused(w, c(kC0), c(kC1));
  g = fused(w, g, c(kC2));
  g = fused(w, g, c(kC3));
  g = fused(w, g, c(kC4));
  g = fused(w, g, c(kC5));
  T cr = fused(w * w, g, fused(-w, c(0.5), c(1.0)));

  const T inf = c(std::numeric_limits<double>::infinity());
  const auto lost = d::above(k, kGuard) & (a < inf);
  sr = select(lost, c(0.0), sr);
  cr = select(lost, c(1.0), cr);
  const T v = select(d::odd(k), cr, sr);
  return d::flip_by(d::flip_by(v, d::half_turn_sign(k)), d::sign_of(x));
}

}  // namespace orvik::numeric
