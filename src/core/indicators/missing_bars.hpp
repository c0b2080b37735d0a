#pragma once
// Missing bars in the bounded outputs of the rolling-extreme family (willr,
// stoch, aroon, aroonosc, vhf): an output whose window holds a NaN in an
// input it reads is NaN. The trackers pass over a NaN by their own rules,
// as they must to keep the extremes of the windows after it, so a bounded
// output taken from them would come from the window's other values: a close
// above every high left in the window gave willr -20.8. The rule is the same
// on every path (one series, streaming, both lane forms), each blanking its
// cells after computing them from the windows the rolling-extreme run found
// holding a NaN (`Gaps`), or, on a path without a run, from one search.
//
// And their bounds: `within` brings a value that rounding or inconsistent
// bars (a close outside its window's range) carried past a bound back to it;
// a NaN stays NaN.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric/lanes.hpp"

namespace orvik::indicators::missing_bars {

// The first NaN of x[from, to), or to: sixteen values a step by packed
// comparisons, one test of their joined mask, the exact place by single ones.
// Every search for a missing bar goes through here.
inline std::ptrdiff_t next_nan(const double* x, std::ptrdiff_t from, std::ptrdiff_t to) {
  std::ptrdiff_t i = from;
#if defined(__AVX__)
  using numeric::v4d;
  using numeric::v4m;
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
  // Pairs, their unordered masks joined and read once per sixteen values:
  // the baseline's registers hold two values.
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

// The windows of a run holding a NaN, as stretches [from, to) of window
// positions in order, and the outputs they make NaN.
class Gaps {
 public:
  void clear() { stretches_.clear(); }

  // Windows from .. to - 1 hold a NaN; none before the last added.
  void add(std::size_t from, std::size_t to) {
    if (!stretches_.empty() && stretches_.back().second >= from)
      stretches_.back().second = std::max(stretches_.back().second, to);
    else if (from < to)
      stretches_.emplace_back(from, to);
  }

  // Adds those of the n windows of `reach` values over x (window k is
  // x[k, k + reach)) that hold a NaN, by a search.
  void find(const double* x, std::size_t reach, std::size_t n) {
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(n + reach - 1);
    for (std::ptrdiff_t j = next_nan(x, 0, end); j < end; j = next_nan(x, j + 1, end)) {
      const std::size_t at = static_cast<std::size_t>(j);
      add(at + 1 >= reach ? at + 1 - reach : 0, std::min(n, at + 1));
    }
  }

  // out[k] = NaN for every window k held.
  void blank(double* out) const {
    for (const auto& [from, to] : stretches_) std::fill(out + from, out + to, std::numeric_limits<double>::quiet_NaN());
  }

 private:
  std::vector<std::pair<std::size_t, std::size_t>> stretches_;
};

// out[k] = NaN for every window k of `reach` values over `real` (window k is
// real[k, k + reach), k < out.size()) that holds a NaN: for a path without a
// rolling-extreme run, which looks for them itself.
inline void blank(std::span<const double> real, std::size_t reach, std::span<double> out) {
  Gaps gaps;
  gaps.find(real.data(), reach, out.size());
  gaps.blank(out.data());
}

// v brought within [lo, hi]; NaN stays NaN. On doubles, pairs of doubles
// (v2d), lanes or Quad, as the processor's max and min (lo > v ? lo : v, then
// hi < v ? hi : v, each handing back v where it is NaN), so that nothing
// branches on v. A floor of −∞ takes no max: nothing lies below it.
template <class T>
inline T within(const T& v, double lo, double hi) {
  using numeric::splat;
  const bool floored = lo != -std::numeric_limits<double>::infinity();
  return numeric::min_or_second(splat<T>(hi), floored ? numeric::max_or_second(splat<T>(lo), v) : v);
}

}  // namespace orvik::indicators::missing_bars
