#pragma once
// Whether a window of p bars holds a bar of some kind (a nonzero flow, a
// traded volume), known exactly beside running sums whose rounding residue
// cannot tell: the age of the newest such bar, 0 when it is the newest bar
// and one more with every bar since; the window holds one while the age is
// below p. It moves in O(1) a bar, and a window's values give it back (a
// scan from the newest bar), so a saved state need not carry it.
//
// Running sums watched for large values (window_watch.hpp) need no age for
// a window without a traded bar: the watch takes their sums afresh (exactly
// 0) when the last traded bar leaves.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// Whether a window holds a bar of the kind, asked only at some bars (where a
// lane's value reads NaN) and in order: each look scans only the bars since
// the one before, so a run of bars that all ask (a stretch without a trade)
// reads each bar once, not its whole window every time.
class Asked {
 public:
  // Whether the window of p bars ending at bar t holds one; marked(k)
  // answers for the bar k places before t (k < p).
  template <class Marked>
  bool holds(std::int64_t t, std::uint64_t p, Marked&& marked) {
    const auto window = static_cast<std::int64_t>(p);
    const auto unseen = static_cast<std::uint64_t>(t - seen_ < window ? t - seen_ : window);
    if (const std::uint64_t age = newest(unseen, marked); age < unseen) newest_ = t - static_cast<std::int64_t>(age);
    seen_ = t;
    return t - newest_ < window;
  }

 private:
  static constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min() / 2;
  std::int64_t seen_ = kLongAgo;    // the last bar asked
  std::int64_t newest_ = kLongAgo;  // the newest bar of the kind found
};

// The age of the newest nonzero value among values[0 .. n) (n when none is).
inline std::uint64_t newest_nonzero(const double* values, std::size_t n) {
  return newest(n, [&](std::uint64_t k) { return values[n - 1 - k] != 0.0; });
}

}  // namespace orvik::indicators::window_age
