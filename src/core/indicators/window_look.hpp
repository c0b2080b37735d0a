#pragma once
// window_refresh::stretches with the look after the stretch instead of
// before it. A look before a stretch is a pass of its own over the values:
// on a long series the first, which fetches them from memory, where the
// loop, whose loads overlap its arithmetic, would have fetched them for
// little. A loop that waits on its sums from bar to bar has room for the
// look's work besides: it keeps the range of the values it takes in
// (window_refresh::Range::take, no test and no branch), and the look after
// the stretch adds the few values that were in the window before it (calm
// below). Only where those are not calm does it scan the stretch for a
// suspect bar, reading what the loop has just read, from the cache. A
// stretch that meets a suspect bar runs again up to it from the sums it
// started with, so the loop's sums go in and out by value.
#include <algorithm>
#include <cstddef>

#include "indicators/window_refresh.hpp"

namespace orvik::indicators::window_look {

// The stretch after one that met a suspect bar: such bars tend to come
// together (a large value enters and leaves every window it is in), and a
// stretch that meets one runs twice up to it. Clean stretches double back
// to window_refresh::kStretch.
inline constexpr std::size_t kShortStretch = 64;

// Bars 0 .. n − 1 of a loop carrying sums `s`: `plain(s, from, to)` runs bars
// [from, to) as the loop always ran them, testing nothing, and returns the
// sums after them; `look(from, to)` is the first bar in [from, to) where
// window_refresh::suspect may hold, else to, and is asked right after
// `plain` has run those bars (it may read what `plain` kept of them);
// `careful(s, i)` runs such a bar, which asks `leaves` itself, and returns
// the sums after it. Returns the sums after the last bar.
template <class S, class Plain, class Look, class Careful>
S stretches(std::size_t n, S s, Plain&& plain, Look&& look, Careful&& careful) {
  std::size_t stretch = window_refresh::kStretch;
  for (std::size_t i = 0; i < n;) {
    const std::size_t end = std::min(n, i + stretch);
    const S after = plain(s, i, end);
    const std::size_t j = look(i, end);
    if (j == end) {
      s = after;
      i = end;
      stretch = std::min(2 * stretch, window_refresh::kStretch);
      continue;
    }
    if (j > i) s = plain(s, i, j);
    s = careful(s, j);
    i = j + 1;
    stretch = kShortStretch;
  }
  return s;
}

// Whether no bar of a stretch of `bars` bars can be suspect, where bar k
// drops x[k] and takes in x[k + lag] (the newest values): `entered` is the
// range of the values the bars took in, and the values before the first of
// them, x[0 .. lag), are the others that leave.
inline bool calm(const window_refresh::Range& entered, const double* x, std::size_t lag, std::size_t bars) {
  window_refresh::Range r = window_refresh::range(x, std::min(lag, bars));
  r.lo = std::min(r.lo, entered.lo);
  r.hi = std::max(r.hi, entered.hi);
  return r.calm();
}

}  // namespace orvik::indicators::window_look
