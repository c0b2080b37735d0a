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

#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators {

// a·b + c with one rounding in every lane: the lanes' fma under the name
// the cycle kernels use.
inline double fused(double a, double b, double c) { return std::fma(a, b, c); }

template <std::size_t K>
inline Lanes<K> fused(const Lanes<K>& a, const Lanes<K>& b, const Lanes<K>& c) {
  return fma(a, b, c);
}

// The smaller and the larger of a and b where a NaN operand gives way to the
// other (IEEE minNum and maxNum, as fmin and fmax), branch-free: a blend, and
// a second one that puts a back where the first gave a NaN. Only the sign of
// a zero result may differ from the C library's fmin and fmax.
template <class T>
inline T min_num(const T& a, const T& b) {
  const T r = select(a < b, a, b);
  return select(r != r, a, r);
}
template <class T>
inline T max_num(const T& a, const T& b) {
  const T r = select(a > b, a, b);
  return select(r != r, a, r);
}

namespace lane_math_detail {

inline constexpr std::uint64_t kSignBit = 0x8000000000000000ULL;

// The sign bit of x alone, and x with it cleared (also for NaN and −0.0).
inline double sign_of(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & kSignBit); }
inline double magnitude(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & ~kSignBit); }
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
Lanes<K> magnitude(const Lanes<K>& x) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i)
    r.p[i] = std::bit_cast<v2d>(std::bit_cast<v2u>(x.p[i]) & ~v2u{kSignBit, kSignBit});
  return r;
}
template <std::size_t K>
Lanes<K> flip_by(const Lanes<K>& y, const Lanes<K>& sign) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i)
    r.p[i] = std::bit_cast<v2d>(std::bit_cast<v2u>(y.p[i]) ^ std::bit_cast<v2u>(sign.p[i]));
  return r;
}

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
  const T t = d::magnitude(x);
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

}  // namespace orvik::indicators::simd_indicators
