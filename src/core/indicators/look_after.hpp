#pragma once
// window_refresh::stretches with the look taken after a stretch's plain run
// rather than before it. The look reads every value of the stretch once:
// taken first, it is the one that waits for them where they come from memory
// (a long series), a wait the loop would have hidden behind its chain of
// sums, and the loop then reads them again; taken after, it finds them where
// the loop has just brought them. A stretch where the look finds a bar that
// `leaves` would take afresh goes back to the values carried before it and
// runs again as window_refresh::stretches runs it, so every bit is the same.
#include <algorithm>
#include <cstddef>

#include "indicators/window_refresh.hpp"

namespace orvik::indicators::look_after {

// Bars 0 .. n − 1 of a loop that carries `carried` from bar to bar:
// `plain(from, to)` runs bars [from, to) testing nothing, `careful(i)` runs
// a bar where window_refresh::suspect holds, `next(from, to)` is the first
// bar in [from, to) where it may hold, else to, and `leaves(i)` whether the
// value leaving at bar i leaves its window as window_refresh::leaves takes
// it (whatever the sums: a bar it confirms only costs the stretch again).
template <class C, class Next, class Leaves, class Plain, class Careful>
void stretches(std::size_t n, C& carried, Next&& next, Leaves&& leaves, Plain&& plain, Careful&& careful) {
  for (std::size_t i = 0; i < n;) {
    const std::size_t end = std::min(n, i + window_refresh::kStretch);
    const C before = carried;
    plain(i, end);
    bool again = false;
    for (std::size_t j = next(i, end); j < end && !again; j = next(j + 1, end)) again = leaves(j);
    if (again) [[unlikely]] {
      carried = before;
      for (std::size_t k = i; k < end;) {
        const std::size_t j = next(k, end);
        if (j > k) plain(k, j);
        if (j == end) break;
        careful(j);
        k = j + 1;
      }
    }
    i = end;
  }
}

}  // namespace orvik::indicators::look_after
