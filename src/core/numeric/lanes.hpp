#pragma once
// K doubles side by side, element j belonging to lane j. Lanes are processed
// two at a time with 128-bit operations (GCC vector extensions, SSE2 on
// x86-64); the width is chosen by K alone, never by detecting the processor.
// Lane-wise arithmetic rounds exactly as the scalar expression on each lane,
// so a kernel written once over `double` or `Lanes<K>` gives the same bits.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace orvik::numeric {

using v2d = double __attribute__((vector_size(16)));
using v2m = std::int64_t __attribute__((vector_size(16)));
using v2u = std::uint64_t __attribute__((vector_size(16)));
// A pair at any double (8-byte aligned), for 16-byte loads and stores; a
// typedef, as clang ignores the alignment in an alias declaration.
typedef double v2du __attribute__((vector_size(16), aligned(8)));
// Four doubles to an operation: one instruction where the build has AVX
// (x86-64-v3), two SSE2 ones on the baseline.
using v4d = double __attribute__((vector_size(32)));
using v4m = std::int64_t __attribute__((vector_size(32)));
using v4u = std::uint64_t __attribute__((vector_size(32)));
typedef double v4du __attribute__((vector_size(32), aligned(8)));

template <std::size_t K>
concept LaneCount = (K == 1 || K == 2 || K == 4 || K == 8 || K == 16);

// A lane mask: all ones in a lane where the comparison held.
template <std::size_t K>
  requires LaneCount<K>
struct Mask {
  static constexpr std::size_t P = (K + 1) / 2;
  v2m p[P];

  bool lane(std::size_t j) const { return p[j / 2][j % 2] != 0; }
  bool any() const {
    for (std::size_t i = 0; i < P; ++i)
      if (p[i][0] != 0 || (K > 1 && p[i][1] != 0)) return true;
    return false;
  }
  bool all() const {
    for (std::size_t j = 0; j < K; ++j)
      if (!lane(j)) return false;
    return true;
  }
  friend Mask operator&(const Mask& a, const Mask& b) { Mask r; for (std::size_t i = 0; i < P; ++i) r.p[i] = a.p[i] & b.p[i]; return r; }
  friend Mask operator|(const Mask& a, const Mask& b) { Mask r; for (std::size_t i = 0; i < P; ++i) r.p[i] = a.p[i] | b.p[i]; return r; }
  friend Mask operator!(const Mask& a) { Mask r; for (std::size_t i = 0; i < P; ++i) r.p[i] = ~a.p[i]; return r; }
};

// Whether any lane of `m` is set, as the pairs or'd and one movmskpd: for a
// test on every bar (any() takes each lane out to a general register).
template <std::size_t K>
inline bool any_set(const Mask<K>& m) {
  v2m a = m.p[0];
  for (std::size_t i = 1; i < Mask<K>::P; ++i) a = a | m.p[i];
  return (__builtin_ia32_movmskpd(std::bit_cast<v2d>(a)) & (K > 1 ? 3 : 1)) != 0;
}

// The lanes of `m` as bits, bit j for lane j, a movmskpd a pair: for a
// kernel that visits only the lanes a bar singles out, without a test per
// lane.
template <std::size_t K>
inline unsigned lane_bits(const Mask<K>& m) {
  unsigned bits = 0;
  for (std::size_t i = 0; i < Mask<K>::P; ++i)
    bits |= static_cast<unsigned>(__builtin_ia32_movmskpd(std::bit_cast<v2d>(m.p[i]))) << (2 * i);
  return K == 1 ? bits & 1u : bits;
}

template <std::size_t K>
  requires LaneCount<K>
struct Lanes {
  static constexpr std::size_t size = K;
  // K = 1 still occupies one pair; only lane 0 is meaningful and only lane 0
  // is ever loaded, stored or compared.
  static constexpr std::size_t P = (K + 1) / 2;
  v2d p[P];

  static Lanes splat(double x) { Lanes r; for (std::size_t i = 0; i < P; ++i) r.p[i] = v2d{x, x}; return r; }
  static Lanes zero() { return splat(0.0); }
  // A pair at a time through a local: copying into or out of `p` as a whole
  // takes its address, and GCC then keeps every Lanes of a loop in memory,
  // storing each loaded and computed value to the stack as well.
  static Lanes load(const double* src) {
    Lanes r;
    if constexpr (K == 1) {
      r.p[0] = v2d{src[0], 0.0};
    } else {
      for (std::size_t i = 0; i < P; ++i) {
        v2d pair;
        std::memcpy(&pair, src + 2 * i, sizeof pair);
        r.p[i] = pair;
      }
    }
    return r;
  }
  void store(double* dst) const {
    if constexpr (K == 1) {
      dst[0] = p[0][0];
    } else {
      for (std::size_t i = 0; i < P; ++i) {
        const v2d pair = p[i];
        std::memcpy(dst + 2 * i, &pair, sizeof pair);
      }
    }
  }
  // Gathers element `at` of K separately stored series.
  template <class Get>
  static Lanes gather(Get&& get) {
    // Built a pair at a time in registers; setting single elements would go
    // through memory on every lane.
    Lanes r;
    if constexpr (K == 1) {
      r.p[0] = v2d{get(0), 0.0};
    } else {
      for (std::size_t i = 0; i < P; ++i) r.p[i] = v2d{get(2 * i), get(2 * i + 1)};
    }
    return r;
  }

  double operator[](std::size_t j) const { return p[j / 2][j % 2]; }
  void set(std::size_t j, double x) { p[j / 2][j % 2] = x; }

#define ORVIK_LANES_BINOP(op)                                                           \
  friend Lanes operator op(const Lanes& a, const Lanes& b) {                            \
    Lanes r;                                                                            \
    for (std::size_t i = 0; i < P; ++i) r.p[i] = a.p[i] op b.p[i];                      \
    return r;                                                                           \
  }                                                                                     \
  friend Lanes operator op(const Lanes& a, double b) { return a op Lanes::splat(b); }   \
  friend Lanes operator op(double a, const Lanes& b) { return Lanes::splat(a) op b; }   \
  Lanes& operator op##=(const Lanes& b) { return *this = *this op b; }
  ORVIK_LANES_BINOP(+)
  ORVIK_LANES_BINOP(-)
  ORVIK_LANES_BINOP(*)
  ORVIK_LANES_BINOP(/)
#undef ORVIK_LANES_BINOP

  friend Lanes operator-(const Lanes& a) { Lanes r; for (std::size_t i = 0; i < P; ++i) r.p[i] = -a.p[i]; return r; }

#define ORVIK_LANES_CMP(op)                                                             \
  friend Mask<K> operator op(const Lanes& a, const Lanes& b) {                          \
    Mask<K> m;                                                                          \
    for (std::size_t i = 0; i < P; ++i) m.p[i] = a.p[i] op b.p[i];                      \
    return m;                                                                           \
  }
  ORVIK_LANES_CMP(<)
  ORVIK_LANES_CMP(<=)
  ORVIK_LANES_CMP(>)
  ORVIK_LANES_CMP(>=)
  ORVIK_LANES_CMP(==)
  ORVIK_LANES_CMP(!=)
#undef ORVIK_LANES_CMP
};

// K unsigned 64-bit counts side by side (the trails of rolling extremes),
// two per 128-bit operation like Lanes<K>. Addition wraps as uint64_t does.
template <std::size_t K>
  requires LaneCount<K>
struct Counts {
  static constexpr std::size_t size = K;
  static constexpr std::size_t P = (K + 1) / 2;
  v2u p[P];

  static Counts splat(std::uint64_t x) { Counts r; for (std::size_t i = 0; i < P; ++i) r.p[i] = v2u{x, x}; return r; }
  static Counts zero() { return splat(0); }

  std::uint64_t operator[](std::size_t j) const { return p[j / 2][j % 2]; }
  void set(std::size_t j, std::uint64_t x) { p[j / 2][j % 2] = x; }

  friend Counts operator+(const Counts& a, const Counts& b) {
    Counts r;
    for (std::size_t i = 0; i < P; ++i) r.p[i] = a.p[i] + b.p[i];
    return r;
  }
  friend Counts operator+(const Counts& a, std::uint64_t b) { return a + Counts::splat(b); }
  friend Mask<K> operator==(const Counts& a, const Counts& b) {
    Mask<K> m;
    for (std::size_t i = 0; i < P; ++i) m.p[i] = a.p[i] == b.p[i];
    return m;
  }
  friend Mask<K> operator!=(const Counts& a, const Counts& b) { return !(a == b); }
};

template <std::size_t K>
Counts<K> select(const Mask<K>& m, const Counts<K>& a, const Counts<K>& b) {
  Counts<K> r;
  for (std::size_t i = 0; i < Counts<K>::P; ++i) r.p[i] = m.p[i] ? a.p[i] : b.p[i];
  return r;
}

// m ? a : b, lane by lane.
template <std::size_t K>
Lanes<K> select(const Mask<K>& m, const Lanes<K>& a, const Lanes<K>& b) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) r.p[i] = m.p[i] ? a.p[i] : b.p[i];
  return r;
}

// x where m is clear and +0.0 where it is set (a count or a sum reset), as
// one and-not where a select is a blend or three operations.
template <std::size_t K>
inline Lanes<K> cleared(const Lanes<K>& x, const Mask<K>& m) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) r.p[i] = std::bit_cast<v2d>(std::bit_cast<v2m>(x.p[i]) & ~m.p[i]);
  return r;
}

// a > b ? a : b and a < b ? a : b lane by lane, so the second operand where
// either is NaN (or both are zeros): the processor's max and min, so a clamp
// needs no blend. A NaN in b comes through, a NaN in a gives way; the names
// say so. max_ignoring_nan and min_ignoring_nan (lane_math.hpp) let a NaN in
// either give way.
inline v2d max_or_second(const v2d& a, const v2d& b) { return __builtin_ia32_maxpd(a, b); }
inline v2d min_or_second(const v2d& a, const v2d& b) { return __builtin_ia32_minpd(a, b); }
template <std::size_t K>
inline Lanes<K> max_or_second(const Lanes<K>& a, const Lanes<K>& b) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) r.p[i] = max_or_second(a.p[i], b.p[i]);
  return r;
}
template <std::size_t K>
inline Lanes<K> min_or_second(const Lanes<K>& a, const Lanes<K>& b) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) r.p[i] = min_or_second(a.p[i], b.p[i]);
  return r;
}

// Lane-wise fused multiply-add a*b + c with one rounding, as std::fma, and
// inline: the two-lane fused instruction where the build level has one
// (x86-64-v3), else the C library's fma lane by lane. Correctly rounded
// either way, so every level gives the same bits. A lone lane's partner is
// left alone. Always inlined: a call passes the operands through memory and
// clobbers every vector register.
template <std::size_t K>
[[gnu::always_inline]] inline Lanes<K> fma(const Lanes<K>& a, const Lanes<K>& b, const Lanes<K>& c) {
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) {
#ifdef __FMA__
    r.p[i] = __builtin_ia32_vfmaddpd(a.p[i], b.p[i], c.p[i]);
#else
    if constexpr (K == 1) r.p[i] = v2d{std::fma(a.p[i][0], b.p[i][0], c.p[i][0]), 0.0};
    else r.p[i] = v2d{std::fma(a.p[i][0], b.p[i][0], c.p[i][0]), std::fma(a.p[i][1], b.p[i][1], c.p[i][1])};
#endif
  }
  return r;
}

// A pair of lanes per instruction: the square root is correctly rounded and
// the absolute value clears the sign bit, so both give std::sqrt's and
// std::fabs's bits, where lane by lane each value went through memory.
template <std::size_t K>
[[gnu::always_inline]] inline Lanes<K> sqrt(const Lanes<K>& a) {
  Lanes<K> r;
#ifdef __SSE2__
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) r.p[i] = __builtin_ia32_sqrtpd(a.p[i]);
#else
  for (std::size_t j = 0; j < K; ++j) r.set(j, std::sqrt(a[j]));
#endif
  return r;
}

template <std::size_t K>
[[gnu::always_inline]] inline Lanes<K> abs(const Lanes<K>& a) {
  const v2m magnitude = {0x7fffffffffffffff, 0x7fffffffffffffff};
  Lanes<K> r;
  for (std::size_t i = 0; i < Lanes<K>::P; ++i) r.p[i] = std::bit_cast<v2d>(std::bit_cast<v2m>(a.p[i]) & magnitude);
  return r;
}

// The same overloads on plain doubles let one kernel template serve both.
inline double select(bool m, double a, double b) { return m ? a : b; }
// select without a branch on plain doubles. GCC compiles select into a
// branch (or minsd/maxsd); where the condition flips from bar to bar at random
// (a band that tightens or not) or the branch stands before a division (vhf's
// and chaikinmf's floors of the divisor), the masks are faster. Chosen case by
// case, measured: elsewhere the branch is.
inline double blend(bool m, double a, double b) {
  const std::uint64_t take_a = 0 - static_cast<std::uint64_t>(m);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & take_a) | (std::bit_cast<std::uint64_t>(b) & ~take_a));
}
template <std::size_t K>
inline Lanes<K> blend(const Mask<K>& m, const Lanes<K>& a, const Lanes<K>& b) {
  return select(m, a, b);
}
// A constant in a kernel's number type: the double itself, or it in every lane.
template <class T>
inline T splat(double x) {
  if constexpr (requires { T::splat(x); }) return T::splat(x);
  else if constexpr (std::is_same_v<T, v2d>) return v2d{x, x};
  else return x;
}
// The values at p in a kernel's number type: the double itself, or as many
// in a row as it has lanes.
template <class T>
inline T load(const double* p) {
  if constexpr (requires { T::load(p); }) return T::load(p);
  else return *p;
}
inline double cleared(double x, bool m) { return m ? 0.0 : x; }
// The instructions themselves: written as a > b ? a : b, GCC makes some of
// them a branch, which in a loop after a division cost more than the max.
// Where the AVX encoding is the build's own, the one instruction written
// out: the builtin's operands clear their upper lane first (a vmovq each).
inline double max_or_second(double a, double b) {
#if defined(__AVX__)
  double r;
  asm("vmaxsd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
  return r;
#else
  return __builtin_ia32_maxsd(v2d{a, 0.0}, v2d{b, 0.0})[0];
#endif
}
inline double min_or_second(double a, double b) {
#if defined(__AVX__)
  double r;
  asm("vminsd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
  return r;
#else
  return __builtin_ia32_minsd(v2d{a, 0.0}, v2d{b, 0.0})[0];
#endif
}
inline double fma(double a, double b, double c) { return std::fma(a, b, c); }
inline double sqrt(double a) { return std::sqrt(a); }

template <class T>
struct Quotients {
  T first;
  T second;
};

// a / b and c / d. On plain doubles both go through one two-lane division:
// the divider takes a pair in the time of one value, and each lane rounds as
// its own scalar division. A kernel doing two independent divisions a bar
// is otherwise bound by the divider.
inline Quotients<double> divide_pair(double a, double b, double c, double d) {
  const v2d q = v2d{a, c} / v2d{b, d};
  return {q[0], q[1]};
}
template <std::size_t K>
inline Quotients<Lanes<K>> divide_pair(const Lanes<K>& a, const Lanes<K>& b, const Lanes<K>& c, const Lanes<K>& d) {
  return {a / b, c / d};
}
inline double abs(double a) { return std::fabs(a); }

// Four lanes in one value (the sine wave's phases and sines, two bars of a
// lane pair side by side; the mean deviation's four lanes; willr's four
// bars). Where the build has AVX (x86-64-v3) one 256-bit value, a step one
// instruction where Lanes<4> takes two; elsewhere Lanes<4> itself. Every
// operation is the IEEE operation lane by lane, as on double and Lanes<K>,
// so a value's bits do not depend on the type it was computed in.
#ifdef __AVX__
struct QuadMask {
  v4m v;
  friend QuadMask operator&(const QuadMask& a, const QuadMask& b) { return {a.v & b.v}; }
  friend QuadMask operator|(const QuadMask& a, const QuadMask& b) { return {a.v | b.v}; }
  friend QuadMask operator!(const QuadMask& a) { return {~a.v}; }
};

struct Quad {
  v4d v;
  static Quad splat(double x) { return {v4d{x, x, x, x}}; }
  // A double-typed unaligned access (v4du): through a memcpy GCC loads the
  // bytes as integers into a stack slot, and a loop then reads its quads
  // (every watched magnitude) back from there.
  static Quad load(const double* p) { return {*reinterpret_cast<const v4du*>(p)}; }
  void store(double* p) const { *reinterpret_cast<v4du*>(p) = v; }
  double operator[](std::size_t j) const { return v[j]; }
  friend Quad operator+(const Quad& a, const Quad& b) { return {a.v + b.v}; }
  friend Quad operator-(const Quad& a, const Quad& b) { return {a.v - b.v}; }
  friend Quad operator*(const Quad& a, const Quad& b) { return {a.v * b.v}; }
  friend Quad operator+(const Quad& a, double b) { return {a.v + b}; }
  friend Quad operator*(const Quad& a, double b) { return {a.v * b}; }
  friend Quad operator/(const Quad& a, const Quad& b) { return {a.v / b.v}; }
  friend Quad operator-(const Quad& a) { return {-a.v}; }
  friend QuadMask operator==(const Quad& a, const Quad& b) { return {a.v == b.v}; }
  friend QuadMask operator<(const Quad& a, const Quad& b) { return {a.v < b.v}; }
  friend QuadMask operator<=(const Quad& a, const Quad& b) { return {a.v <= b.v}; }
  friend QuadMask operator>(const Quad& a, const Quad& b) { return {a.v > b.v}; }
  friend QuadMask operator>=(const Quad& a, const Quad& b) { return {a.v >= b.v}; }
};

inline Quad select(const QuadMask& m, const Quad& a, const Quad& b) { return {m.v ? a.v : b.v}; }
inline Quad blend(const QuadMask& m, const Quad& a, const Quad& b) { return select(m, a, b); }
inline bool any_set(const QuadMask& m) { return __builtin_ia32_movmskpd256(std::bit_cast<v4d>(m.v)) != 0; }
inline Quad cleared(const Quad& x, const QuadMask& m) { return {std::bit_cast<v4d>(std::bit_cast<v4m>(x.v) & ~m.v)}; }
// Correctly rounded, as fma and sqrt on double and Lanes<K>.
[[gnu::always_inline]] inline Quad fma(const Quad& a, const Quad& b, const Quad& c) {
#ifdef __FMA__
  return {__builtin_ia32_vfmaddpd256(a.v, b.v, c.v)};
#else
  return {v4d{std::fma(a.v[0], b.v[0], c.v[0]), std::fma(a.v[1], b.v[1], c.v[1]), std::fma(a.v[2], b.v[2], c.v[2]),
              std::fma(a.v[3], b.v[3], c.v[3])}};
#endif
}
[[gnu::always_inline]] inline Quad sqrt(const Quad& a) { return {__builtin_ia32_sqrtpd256(a.v)}; }

inline Quad max_or_second(const Quad& a, const Quad& b) { return {__builtin_ia32_maxpd256(a.v, b.v)}; }
inline Quad min_or_second(const Quad& a, const Quad& b) { return {__builtin_ia32_minpd256(a.v, b.v)}; }
inline Quad abs(const Quad& a) {
  constexpr std::uint64_t m = 0x7fffffffffffffffULL;
  return {std::bit_cast<v4d>(std::bit_cast<v4u>(a.v) & v4u{m, m, m, m})};
}

#else
using Quad = Lanes<4>;
#endif

// The pairs of a and b side by side: a's two lanes, then b's (a lone lane
// brings its idle partner).
template <std::size_t G>
  requires(G <= 2)
inline Quad quad_of(const Lanes<G>& a, const Lanes<G>& b) {
#ifdef __AVX__
  return {__builtin_shufflevector(a.p[0], b.p[0], 0, 1, 2, 3)};
#else
  return Quad{{a.p[0], b.p[0]}};
#endif
}

// A Quad's lanes as two pairs, lanes 0 and 1 then 2 and 3: quad_of's two
// pairs back.
inline std::array<Lanes<2>, 2> pairs_of(const Quad& q) {
#ifdef __AVX__
  return {Lanes<2>{{__builtin_shufflevector(q.v, q.v, 0, 1)}}, Lanes<2>{{__builtin_shufflevector(q.v, q.v, 2, 3)}}};
#else
  return {Lanes<2>{{q.p[0]}}, Lanes<2>{{q.p[1]}}};
#endif
}

// Four values as one, in registers (four bars' terms formed one by one):
// stored and loaded back as a vector, each load waited on the four scalar
// stores.
inline Quad quad_of(const std::array<double, 4>& x) {
#ifdef __AVX__
  return {v4d{x[0], x[1], x[2], x[3]}};
#else
  Quad q;
  q.p[0] = v2d{x[0], x[1]};
  q.p[1] = v2d{x[2], x[3]};
  return q;
#endif
}

}  // namespace orvik::numeric
