#pragma once
// How long a series has stood still, carried from bar to bar so that a bar
// costs one comparison: the last value and how many of the newest values
// equal it. A window whose values are one value throughout is still in exact
// arithmetic, whatever a running sum over it carries from the bars before;
// this test is exact (NaN is never still), so a window that moved by one ulp
// is not still. The count is rebuilt from the window a state keeps at the
// start of every call, so saved states need no field for it.
//
// Stillness is the count in doubles (exact far past any series), the form a
// lane record carries; Count is the one-series loops' form, an integer whose
// reset is a mask, which costs a bar less than a double under a branch.
// Changes counts the same way over a window of changes (cmo's).
#include <cstdint>
#include <span>
#include <type_traits>

#include "numeric/lanes.hpp"

namespace orvik::indicators::stillness {

// The count's step: `same` one more where the bar `held` the window still,
// else 1, the bar alone; whether the newest `n` bars are still.
template <class N, class M>
[[gnu::always_inline]] inline auto hold(N& same, const M& held, const N& n) {
  if constexpr (std::is_integral_v<N>) same = (same & (N{0} - static_cast<N>(held))) + 1;
  else same = numeric::cleared(same, !held) + 1.0;
  return same >= n;
}

template <class T>
struct Stillness {
  T last, same;

  // From the values before the first bar, newest last (at least one).
  static double count(std::span<const double> before) {
    double n = 0.0;
    for (auto v = before.rbegin(); v != before.rend() && *v == before.back(); ++v) n = n + 1.0;
    return n;
  }
  static Stillness of(std::span<const double> before) { return {before.back(), count(before)}; }

  // Takes the bar's value x: whether the newest `n` values are one value.
  auto next(const T& x, const T& n) {
    const auto held = x == last;
    last = x;
    return hold(same, held, n);
  }
};

struct Count {
  double last;
  std::uint64_t same;

  // From the values before the first bar, newest last (at least one).
  static Count of(std::span<const double> before) {
    return {before.back(), static_cast<std::uint64_t>(Stillness<double>::count(before))};
  }

  // Takes the bar's value x: whether the newest `n` values are one value.
  bool next(double x, std::uint64_t n) {
    const bool held = x == last;
    last = x;
    return hold(same, held, n);
  }
};

// A window of p changes, still where every change is 0: the count over its
// p + 1 values, held by a change of 0 rather than by an equal value, so that
// two equal infinities (a change of NaN) break it. N is std::uint64_t on the
// one-series path, doubles in lanes.
template <class N>
struct Changes {
  N same, values;  // the count, and p + 1

  // From the p changes of w[0 .. p], newest last.
  static Changes of(const double* w, std::uint64_t p) {
    std::uint64_t same = 1;
    for (std::uint64_t k = p; k >= 1 && w[k] - w[k - 1] == 0.0; --k) ++same;
    return {static_cast<N>(same), static_cast<N>(p + 1)};
  }

  // Takes the entering change: whether the window's changes are all 0.
  template <class C>
  auto next(const C& change) {
    return hold(same, change == numeric::splat<C>(0.0), values);
  }
};

}  // namespace orvik::indicators::stillness
