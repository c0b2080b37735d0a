#pragma once
// Missing bars in the bounded outputs of the rolling-extreme family (willr,
// stoch, aroon, aroonosc, vhf): an output whose window holds a NaN in an
// input it reads is NaN. The trackers pass over a NaN by their own rules,
// as they must to keep the extremes of the windows after it, so a bounded
// output taken from them would come from the window's other values: a close
// above every high left in the window gave willr -20.8. The rule is the same
// on every path (one series, streaming, both lane forms), each blanking its
// cells after computing them, and costs one pass over the inputs.
//
// And their bounds: `within` brings a value that rounding or inconsistent
// bars (a close outside its window's range) carried past a bound back to it;
// a NaN stays NaN.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::missing_bars {

// The first NaN of x[from, to), or to: sixteen values a step by packed
// comparisons, one test of their joined mask, the exact place by single ones.
// Every search for a missing bar goes through here.
inline std::ptrdiff_t next_nan(const double* x, std::ptrdiff_t from, std::ptrdiff_t to) {
  std::ptrdiff_t i = from;
#if defined(__AVX__)
  using v4d = double __attribute__((vector_size(32)));
  using v4m = std::int64_t __attribute__((vector_size(32)));
  for (; i + 16 <= to; i += 16) {
    v4d a, b, c, d;
    std::memcpy(&a, x + i, sizeof a);
    std::memcpy(&b, x + i + 4, sizeof b);
    std::memcpy(&c, x + i + 8, sizeof c);
    std::memcpy(&d, x + i + 12, sizeof d);
    const v4m m = (a != a) | (b != b) | (c != c) | (d != d);
    if ((m[0] | m[1] | m[2] | m[3]) != 0) break;
  }
#elif defined(__SSE2__)
  // Pairs, their unordered masks joined and read at once: GCC keeps vectors
  // wider than the registers in memory, element by element, and the
  // baseline has no single instruction for a 64-bit lane.
  for (; i + 16 <= to; i += 16) {
    __m128d m = _mm_setzero_pd();
    for (std::ptrdiff_t k = 0; k < 16; k += 2) {
      const __m128d a = _mm_loadu_pd(x + i + k);
      m = _mm_or_pd(m, _mm_cmpunord_pd(a, a));
    }
    if (_mm_movemask_pd(m) != 0) break;
  }
#endif
  while (i < to && x[i] == x[i]) ++i;
  return i;
}

// out[k] = NaN for every k < n whose window of `reach` values ending at x[k]
// holds a NaN; x is readable from x - (reach - 1).
inline void blank(const double* x, std::size_t reach, std::size_t n, double* out) {
  const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(reach), end = static_cast<std::ptrdiff_t>(n);
  std::ptrdiff_t done = 0;  // out[0, done) already blanked where it must be
  for (std::ptrdiff_t j = next_nan(x, 1 - r, end); j < end; j = next_nan(x, j + 1, end)) {
    const std::ptrdiff_t from = std::max(j, done), to = std::min(end, j + r);
    std::fill(out + from, out + std::max(from, to), std::numeric_limits<double>::quiet_NaN());
    done = std::max(done, to);
  }
}

// v brought within [lo, hi]; NaN stays NaN. On doubles or lanes: a max
// and a min (on doubles GCC makes them those or a branch; in lanes the
// processor's, which give their second operand where either is NaN, so a
// NaN v passes both), where selects took a compare and a blend each.
inline double within(double v, double lo, double hi) {
  const double floored = lo > v ? lo : v;
  return hi < floored ? hi : floored;
}
template <std::size_t K>
inline simd_indicators::Lanes<K> within(const simd_indicators::Lanes<K>& v, double lo, double hi) {
  using simd_indicators::Lanes;
  return simd_indicators::min_of(Lanes<K>::splat(hi), simd_indicators::max_of(Lanes<K>::splat(lo), v));
}

}  // namespace orvik::indicators::missing_bars
