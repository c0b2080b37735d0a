#pragma once
// Rolling maximum and minimum of every lane of an UnsyncBuffer, each lane over
// its own period: lane windows of the ring-buffer family for C++ callers that
// run one series under several option sets side by side: the multi-option
// frames of stochrsi and fisher keep their lanes' windows and trackers here.
// The Python-facing lanes of those and the other rolling extremes take their
// extremes from extreme_rows.hpp (rows of van Herk / Gil-Werman blocks),
// which costs a fraction of the rescans, with the same values.
// The caller pushes each lane's new value first and then calls min and max
// with those values.
//
// A lane is rescanned only on the bar its extreme's trail reaches its period.
// The scan is chosen lane by lane from that lane's period: below 14 from the
// new value back to the oldest, from 14 on the block scan of 8 over the
// lane's window. On windows without NaN both give the same extreme and trail.
//
// A caller that must give its indicator's one-series values on windows
// holding a NaN too hands over that path's scans (`held`), which rescan such
// windows instead. The trackers are an ExtremePair or a record with
// `extreme` and `trail` lanes, updated in place and returned.
//
// Preconditions: every lane is in the mirror form, x[i] is the value just
// pushed into lane i, and a lane that is rescanned holds at least one value.
#include <cstddef>
#include <cstdint>

#include "indicators/rolling_extreme_state.hpp"
#include "numeric/lanes.hpp"
#include "ring_buffer/lane_window_extremes.hpp"
#include "ring_buffer/unsync_multi_buffer/multi_buffer.hpp"

namespace orvik::ring_buffer::unsync_multi_buffer::mirror_buffer {

using numeric::Counts;
using numeric::Lanes;
using multi_buffer::UnsyncBuffer;
using lane_window_extremes::ExtremePair;

struct MinMaxBuffer {
  // Periods from this one on are rescanned in blocks of 8.
  static constexpr std::uint64_t block_scan_from = 14;

  template <class R, std::size_t N>
  static R max(const UnsyncBuffer<N>& b, R& st, const Lanes<N>& x, const Counts<N>& period,
               const indicators::rolling_extreme::Scans* held = nullptr) {
    return update<indicators::rolling_extreme::Highest>(b, st, x, period, held);
  }

  template <class R, std::size_t N>
  static R min(const UnsyncBuffer<N>& b, R& st, const Lanes<N>& x, const Counts<N>& period,
               const indicators::rolling_extreme::Scans* held = nullptr) {
    return update<indicators::rolling_extreme::Lowest>(b, st, x, period, held);
  }

 private:
  template <class Side, class R, std::size_t N>
  static R update(const UnsyncBuffer<N>& b, R& st, const Lanes<N>& x, const Counts<N>& period,
                  const indicators::rolling_extreme::Scans* held) {
    using lane_window_extremes::Scan;
    lane_window_extremes::update<Side>(
        st, x, period, [&](std::size_t i) { return b.mirror_window(i); },
        [&](std::size_t i) { return period[i] >= block_scan_from ? Scan::blocks : Scan::backward; }, held);
    return st;
  }
};

}  // namespace orvik::ring_buffer::unsync_multi_buffer::mirror_buffer
