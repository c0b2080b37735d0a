#pragma once
// Whether a window of p bars holds a bar of some kind (a nonzero flow, a
// traded volume), known exactly beside running sums whose rounding residue
// cannot tell: the age of the newest such bar, 0 when it is the newest bar
// and one more with every bar since; the window holds one while the age is
// below p. It moves in O(1) a bar, and a window's values give it back (a
// scan from the newest bar), so a saved state need not carry it.
//
// A kind that ordinary data always shows (a traded bar) need not be
// followed bar by bar: a run that meets no bar without it (least_of) ends
// with the age 0, and only a run that does is stepped with the age
// (plain_or_exact, the one spelling of that rule).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "numeric/lanes.hpp"

namespace orvik::indicators::window_age {

// What a state holds before its age is found from its window (a state just
// read).
inline constexpr double kUnknown = -1.0;
inline bool unknown(double age) { return age < 0.0; }

// The age one bar on, in lanes of doubles (exact far beyond any series,
// 2^53 bars): 0 where the entering bar is of the kind.
template <class T, class M>
inline T next(const T& age, const M& marked) {
  return numeric::select(marked, numeric::splat<T>(0.0), age + numeric::splat<T>(1.0));
}

// The same as a count, on the one-series path.
inline std::uint64_t next_count(std::uint64_t age, bool marked) { return marked ? 0 : age + 1; }

// The age over a window of p bars, marked(k) answering for the bar k places
// before the newest; p when no bar of the window is of the kind.
template <class Marked>
inline std::uint64_t newest(std::uint64_t p, Marked&& marked) {
  for (std::uint64_t k = 0; k < p; ++k)
    if (marked(k)) return k;
  return p;
}

// The two lanes of an integer mask as the bits 1 and 2 (movmskpd).
inline int bits(numeric::v2m m) {
#ifdef __SSE2__
  return __builtin_ia32_movmskpd(reinterpret_cast<numeric::v2d>(m));
#else
  return (m[0] != 0 ? 1 : 0) | (m[1] != 0 ? 2 : 0);
#endif
}

// The slot of the bar k places before the newest in a full ring of p slots
// whose oldest bar sits in slot `index` (k < p).
inline std::uint64_t slot_back(std::uint64_t index, std::uint64_t p, std::uint64_t k) {
  return index > k ? index - 1 - k : index + p - 1 - k;
}

// The age of the newest nonzero value among values[0 .. n) (n when none is).
inline std::uint64_t newest_nonzero(const double* values, std::size_t n) {
  return newest(n, [&](std::uint64_t k) { return values[n - 1 - k] != 0.0; });
}

// The least of `least` and x; a NaN x leaves `least` (a missing volume is
// not a zero one). Kept over a run's volumes, it tells whether the run met a
// bar without volume (or a negative one): one instruction a bar, the
// processor's min with x first. On doubles the comparison as written, which
// GCC schedules beside the running sums; the min's instruction spelled out
// (min_or_second) stands apart from them and made vosc's and vwma's runs
// slower.
inline double least_of(double least, double x) { return x < least ? x : least; }
template <std::size_t K>
inline numeric::Lanes<K> least_of(const numeric::Lanes<K>& least, const numeric::Lanes<K>& x) {
  return numeric::min_or_second(x, least);
}

// Whether a run whose least volume (least_of from 1, over one series or
// every lane) is `least` met only traded bars: then every window it ended
// holds one, the newest bar.
inline bool all_traded(double least) { return least > 0.0; }
template <std::size_t K>
inline bool all_traded(const numeric::Lanes<K>& least) {
  return (least > numeric::Lanes<K>::zero()).all();
}

// The run of every form, one series or lanes: `plain()` takes it with the
// plain step and returns the least volume it met. Where that says every bar
// was traded, `settle()` sets the ages to 0 (a run without bars leaves them);
// elsewhere `exact()` takes the run again from its start, following the
// ages, after putting back what the run began with. Inlined, so the run's
// running values stay the caller's locals.
template <class Plain, class Settle, class Exact>
[[gnu::always_inline]] inline void plain_or_exact(std::size_t bars, Plain&& plain, Settle&& settle, Exact&& exact) {
  if (all_traded(plain())) {
    if (bars > 0) settle();
  } else {
    exact();
  }
}

// The same for K lanes whose states hold `least` and `age`: `plain()` keeps
// in each `least` the least volume its lane met, and the states are put back
// before `exact()`.
template <class State, std::size_t K, class Plain, class Exact>
void plain_or_exact(std::span<State* const, K> states, std::size_t bars, Plain&& plain, Exact&& exact) {
  std::array<State, K> before;
  for (std::size_t j = 0; j < K; ++j) {
    states[j]->least = 1.0;
    before[j] = *states[j];
  }
  plain_or_exact(
      bars,
      [&] {
        plain();
        double least = 1.0;
        for (std::size_t j = 0; j < K; ++j) least = least_of(least, states[j]->least);
        return least;
      },
      [&] {
        for (std::size_t j = 0; j < K; ++j) states[j]->age = 0.0;
      },
      [&] {
        for (std::size_t j = 0; j < K; ++j) *states[j] = before[j];
        exact();
      });
}

}  // namespace orvik::indicators::window_age
