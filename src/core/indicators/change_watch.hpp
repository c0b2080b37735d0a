#pragma once
// What a window sum of bar-to-bar changes shows its watch (window_watch.hpp):
// cmo's ups and downs, the path of ef and kama, vhf's sum of changes. Each
// bar brings the larger of its change and its value: a spike or a slip
// enters as a change as large as the price it jumps to or from, and is
// forgotten once its changes have left the window; and a price series whose
// values stay within a factor of 32 of each other never takes its sums
// afresh, as the windows of prices never do, though its changes cross 0 and
// stand still. (Changes alone would: on an ordinary walk a window of one or
// two changes is often 64 times below the largest change seen, and a still
// stretch is a window of zeros; the rounding such a window's sums carry is
// that of changes no larger than its prices, which the outputs do not see.)
// A NaN in either value is a NaN magnitude: large, as the watch counts it.
#include <array>
#include <cmath>
#include <cstdint>

#include "indicators/window_watch.hpp"
#include "numeric/lanes.hpp"

namespace orvik::indicators::change_watch {

// The magnitude of the change from `prev` to `x`, as the watch sees it.
[[gnu::always_inline]] inline double magnitude(double x, double prev) {
  return numeric::max_or_second(std::fabs(x), std::fabs(x - prev));
}
[[gnu::always_inline]] inline numeric::Quad magnitude(const numeric::Quad& x, const numeric::Quad& prev) {
  return numeric::max_or_second(numeric::abs(x), numeric::abs(x - prev));
}

// The same for sums that skip a NaN change (cmo counts it as 0, vhf
// replaces a NaN sum with a fresh one once the NaN has left): the watch
// skips it too, and sees the value alone, or nothing (0) where the value is
// NaN, so that a NaN never stops the rule. Where the change is a number,
// the bits of `magnitude`.
[[gnu::always_inline]] inline double skipping(double x, double prev) {
  const double m = numeric::max_or_second(std::fabs(x - prev), std::fabs(x));
  return m == m ? m : 0.0;
}
[[gnu::always_inline]] inline numeric::Quad skipping(const numeric::Quad& x, const numeric::Quad& prev) {
  const numeric::Quad m = numeric::max_or_second(numeric::abs(x - prev), numeric::abs(x));
  return numeric::select(m == m, m, numeric::Quad::splat(0.0));
}

// The magnitudes of the changes into x[i], for window_watch::run.
struct Change {
  template <class T>
  [[gnu::always_inline]] T operator()(const std::array<T, 2>& v) const {
    return magnitude(v[0], v[1]);
  }
};
struct Skipping {
  template <class T>
  [[gnu::always_inline]] T operator()(const std::array<T, 2>& v) const {
    return skipping(v[0], v[1]);
  }
};
inline window_watch::Of<2, Change, window_watch::detail::NoBars> of(const double* x) {
  return window_watch::of(Change{}, x, x - 1);
}
inline window_watch::Of<2, Skipping, window_watch::detail::NoBars> skipping_of(const double* x) {
  return window_watch::of(Skipping{}, x, x - 1);
}

// The watch of sums just taken over the p changes of w[0 .. p].
inline window_watch::Watch seeded(const double* w, std::uint64_t p) {
  return window_watch::seeded(p, [&](std::int64_t k) { return magnitude(w[k + 1], w[k]); });
}
inline window_watch::Watch seeded_skipping(const double* w, std::uint64_t p) {
  return window_watch::seeded(p, [&](std::int64_t k) { return skipping(w[k + 1], w[k]); });
}

}  // namespace orvik::indicators::change_watch
