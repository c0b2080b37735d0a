#pragma once
// When a running window sum forgets a value far larger than the rest of its
// window. A sum slides by adding the value that enters and taking away the
// one that leaves; a value a million times the series' level (a decimal
// slip, a sentinel price) rounds every sum it passes through at its own
// size, and taking it away again leaves that rounding behind, for good: a
// deviation's sum of squares keeps an error larger than the deviation
// itself. So a windowed calculation takes its sums afresh from its window at
// the bar such a value leaves it, and from then on gives the values of the
// window as it is.
//
// The decision reads the series, never the sums, so that every path (one
// call, streaming in pieces, a restored state, either lane form) takes its
// sums afresh at the same bars: the value that leaves must be more than
// kLarge times every magnitude the window keeps, one of which is not 0. A
// price series that keeps away from 0 never drops by such a factor within a
// window, so on such a market no bar passes the test and no bit changes. A
// sum that a NaN or an infinity has entered keeps it, as it always did: a
// path asks `leaves` only while its sums are finite after the bar.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "numeric/lanes.hpp"

namespace orvik::indicators::window_refresh {

inline constexpr double kLarge = 1024.0;

// The test a loop makes on every bar, over doubles or lanes: whether the
// value leaving is large beside the newest one. Every window that `leaves`
// takes passes it (the newest value is one of the window's), so a loop asks
// `leaves` only where this holds, which on a market without such a value is
// never. A NaN on either side gives false.
template <class T>
[[gnu::always_inline]] inline auto suspect(const T& leaving, const T& newest) {
  using numeric::abs;
  return abs(leaving) > kLarge * abs(newest);
}

// The first i below n where `suspect(leaving[i], newest[i])` holds, else n:
// the test over a stretch of bars at once, sixteen at a time in four-wide
// vectors, where a loop or a lane would pay for it on every bar.
inline std::size_t next_suspect(const double* leaving, const double* newest, std::size_t n) {
  using v4 = numeric::v4d;
  using m4 = numeric::v4m;
  constexpr std::int64_t kMagnitude = 0x7fffffffffffffff;
  const m4 magnitude = {kMagnitude, kMagnitude, kMagnitude, kMagnitude};
  const v4 large = {kLarge, kLarge, kLarge, kLarge};
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    m4 any = {0, 0, 0, 0};
    for (std::size_t k = 0; k < 16; k += 4) {
      v4 out, in;
      std::memcpy(&out, leaving + i + k, sizeof out);
      std::memcpy(&in, newest + i + k, sizeof in);
      // Vector casts reinterpret the bits: the magnitudes, sign bits cleared.
      any |= (v4)((m4)out & magnitude) > large * (v4)((m4)in & magnitude);
    }
    if ((any[0] | any[1] | any[2] | any[3]) != 0) [[unlikely]] break;
  }
  for (; i < n; ++i)
    if (suspect(leaving[i], newest[i])) return i;
  return n;
}

// The smallest and largest of some values, NaN left out.
struct Range {
  double lo = __builtin_inf();
  double hi = -__builtin_inf();

  void take(double x) {
    // As the processor's minimum and maximum: the value where it compares,
    // the running one where it is NaN.
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
  }

  // Whether no two of the values can pass `suspect`, one leaving and one
  // entering: all of one sign, the largest magnitude at most kLarge times
  // the smallest, with a factor of two to spare, so that a value taken from
  // two of them (a mean, a price over the one before) is covered too. Where
  // they cross or touch 0, or hold an infinity, it cannot say. NaN takes no
  // part in `suspect`, nor here.
  bool calm() const {
    if (lo > 0.0) return 2.0 * hi <= kLarge * lo;
    if (hi < 0.0) return -2.0 * lo <= kLarge * -hi;
    return lo > hi;  // nothing but NaN
  }
};

// The Range of each of L series interleaved in x[0 .. n), value i being
// series i % L's (L divides 4: a pair of lanes' rows, or one series): a pass
// of minima and maxima, sixteen values at a time in four independent chains
// each, so that it runs at the rate the processor issues them rather than
// at their latency.
template <std::size_t L>
std::array<Range, L> ranges(const double* x, std::size_t n) {
  static_assert(4 % L == 0);
  using v4 = numeric::v4d;
  constexpr double kInf = __builtin_inf();
  const v4 none = {-kInf, -kInf, -kInf, -kInf};
  std::array<v4, 4> hi = {none, none, none, none}, lo = {-none, -none, -none, -none};
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) {
      v4 a;
      std::memcpy(&a, x + i + 4 * k, sizeof a);
      hi[k] = a > hi[k] ? a : hi[k];
      lo[k] = a < lo[k] ? a : lo[k];
    }
  }
  std::array<Range, L> r;
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t l = 0; l < 4; ++l) {
      r[l % L].lo = std::min(r[l % L].lo, lo[k][l]);
      r[l % L].hi = std::max(r[l % L].hi, hi[k][l]);
    }
  for (; i < n; ++i) r[i % L].take(x[i]);
  return r;
}

inline Range range(const double* x, std::size_t n) { return ranges<1>(x, n)[0]; }

inline bool calm(const double* x, std::size_t n) { return range(x, n).calm(); }

// next_suspect over one series where bar i drops x[i − lag] and takes x[i]
// (x[−lag] onward readable): a stretch whose values are calm has none.
inline std::size_t next_suspect(const double* x, std::size_t lag, std::size_t n) {
  if (n >= 4 * lag && calm(x - lag, n + lag)) [[likely]]
    return n;
  return next_suspect(x - lag, x, n);
}

// How many bars a loop tests before it runs them: few enough that they are
// still in the cache when it does.
inline constexpr std::size_t kStretch = 2048;

// Bars 0 .. n − 1 of a loop whose bar i drops leaving[i] and takes
// newest[i]: `plain(from, to)` runs bars [from, to) as the loop always ran
// them, testing nothing, and `careful(i)` runs a bar where `suspect` holds,
// which asks `leaves` itself. `next(from, to)` is the first bar in
// [from, to) where `suspect` may hold, else to.
template <class Next, class Plain, class Careful>
void stretches(std::size_t n, Next&& next, Plain&& plain, Careful&& careful) {
  for (std::size_t i = 0; i < n;) {
    const std::size_t end = std::min(n, i + kStretch);
    const std::size_t j = next(i, end);
    if (j > i) plain(i, j);
    if (j == end) {
      i = end;
    } else {
      careful(j);
      i = j + 1;
    }
  }
}

// `suspect` for a bar of several series, its values one a series: whether
// the largest magnitude of the bar leaving is large beside the largest of
// the newest bar. Every window the multi-series `leaves` takes passes it;
// a value that is small beside its bar (a buying pressure of 0, a movement
// that nearly cancels) does not make its bar suspect. Where a value is NaN
// the test may pass or fail: `leaves` decides no there.
template <class T, std::size_t N>
[[gnu::always_inline]] inline auto suspect(const std::array<T, N>& leaving, const std::array<T, N>& newest) {
  using numeric::abs;
  T out = abs(leaving[0]), in = abs(newest[0]);
  for (std::size_t i = 1; i < N; ++i) {
    out = numeric::max_or_second(out, abs(leaving[i]));
    in = numeric::max_or_second(in, abs(newest[i]));
  }
  return out > kLarge * in;
}

// The largest magnitude among the bars of `window`, each bar's magnitude the
// largest of its series' values there (the series share their bars: high,
// low and close, or one series alone); NaN where any value is NaN.
template <std::size_t N>
double largest(const std::array<std::span<const double>, N>& window) {
  double m = 0.0;
  for (const std::span<const double> series : window)
    for (const double v : series) {
      if (std::isnan(v)) return v;
      m = std::max(m, std::fabs(v));
    }
  return m;
}

// Whether the bar leaving (its values in the series of `window`, one each)
// is more than kLarge times every magnitude the window keeps, one of which
// is not 0. Any NaN decides no.
template <std::size_t N>
bool leaves(const std::array<double, N>& leaving, const std::array<std::span<const double>, N>& window) {
  double out = 0.0;
  for (const double v : leaving) {
    if (std::isnan(v)) return false;
    out = std::max(out, std::fabs(v));
  }
  const double kept = largest(window);
  return kept > 0.0 && out > kLarge * kept;
}

// One series: `leaving` leaves and `window` stays.
inline bool leaves(double leaving, std::span<const double> window) {
  return leaves<1>({leaving}, {window});
}

// Whether every value is finite: the sums a path may take afresh.
template <class... V>
bool finite(const V&... v) {
  return (std::isfinite(v) && ...);
}

// A window's values added from +0, oldest first: how a running sum that
// starts empty and takes each value as it enters (its slot not yet holding
// one to give back) is seeded.
inline double sum(std::span<const double> window) {
  double s = 0.0;
  for (const double x : window) s = s + x;
  return s;
}

// For sums that run over values a path keeps (a ring of true ranges and
// movements, one series per sum): where the bar `leaving` leaves `window`
// and every sum of it is finite, each sum becomes its series' window summed
// afresh (`sum`). Returns whether it did.
template <std::size_t N>
bool refresh(const std::array<double, N>& leaving, const std::array<std::span<const double>, N>& window,
             const std::array<double*, N>& sums) {
  for (const double* s : sums)
    if (!std::isfinite(*s)) return false;
  if (!leaves(leaving, window)) return false;
  for (std::size_t i = 0; i < N; ++i) *sums[i] = sum(window[i]);
  return true;
}

}  // namespace orvik::indicators::window_refresh
