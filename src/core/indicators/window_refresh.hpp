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
