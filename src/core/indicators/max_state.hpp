#pragma once
// The rolling-maximum tracker that max and nine other indicators hold by
// value, and the window scans behind it.
//
// A tracker keeps the window's maximum and its trail, the age in bars of the
// newest bar holding it (0 for the bar just processed). A bar costs one
// comparison; only when the bar holding the maximum leaves the window is the
// window scanned again. Ties always go to the newer value, so on data without
// NaN every scan returns the same value and position. With NaN the scans
// differ on purpose (the comparisons are ordered, false against NaN), and
// each scan below says what it does with one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "json/json.hpp"

namespace orvik::indicators::max {

// (position counted from the window's oldest value, the maximum).
using Found = std::pair<std::size_t, double>;

// Forward from the oldest value, a value >= the running maximum replacing it.
// A NaN oldest value is never replaced; any other NaN is passed over.
Found find_max_single(std::span<const double> window);

// The scan by blocks of B (4 or 8): value 0 first, then the blocks
// [1, B], [B + 1, 2B], ... oldest first, then the (size - 1) mod B tail run
// forward. A block is folded only when one of its values is >= the running
// maximum (one packed comparison); its fold ignores NaN and reports the newest
// position of its maximum, and the tail wins ties against the blocks. A NaN
// oldest value therefore stays the result; a NaN first tail value makes the
// whole tail lose. The window must not be empty.
template <std::size_t B>
Found find_max_simd(std::span<const double> window);
extern template Found find_max_simd<4>(std::span<const double>);
extern template Found find_max_simd<8>(std::span<const double>);

// The lane kernels' scan by single values: from the newest value back to the
// oldest, replacing only on a strictly greater value, so ties keep the newer
// position and no NaN is ever chosen over a number. The newest position is
// taken as `newest` (the value just pushed), not read from the window.
Found find_max_backward(std::span<const double> window, double newest);

// Which scan the one-series calculations use for a period: single values up
// to 4, blocks of 4 up to 29, blocks of 8 from 30.
constexpr std::size_t scan_width(std::uint64_t period) { return period <= 4 ? 1 : period <= 29 ? 4 : 8; }

// The scan of width W: 1 for single values, 4 or 8 for blocks.
template <std::size_t W>
Found find_max(std::span<const double> window) {
  static_assert(W == 1 || W == 4 || W == 8);
  if constexpr (W == 1) return find_max_single(window);
  else return find_max_simd<W>(window);
}
Found find_max(std::span<const double> window, std::size_t width);

struct State {
  double max = 0.0;
  std::uint64_t trail = 0;

  // Seeds a tracker at bar `index` of `real`. With a complete window
  // (index + 1 >= period) it scans real[0 .. index] with the period's scan;
  // otherwise it takes one step from {real[0], index}. The extreme goes into
  // out[0] when `out` is not empty. index must be below real.size().
  static State init_state(std::span<const double> real, std::uint64_t period, std::uint64_t index,
                          std::span<double> out);

  // One bar. `window` is the bar's whole window, oldest first, the new value
  // last; its length is the period. A stored trail of period - 1 or more
  // makes this bar rescan with the scan of width W.
  template <std::size_t W>
  void update(std::span<const double> window) {
    const std::uint64_t p = window.size();
    const double x = window[p - 1];
    if (++trail < p) {
      if (x >= max) {
        max = x;
        trail = 0;
      }
      return;
    }
    const Found f = find_max<W>(window);
    max = f.second;
    trail = p - 1 - f.first;
  }

  // The record does not know its period, so its reader cannot check the
  // trail; an owner's validate() calls this with the period it keeps. A trail
  // at or past the period would make the lane kernels, which rescan only at
  // exactly period - 1, keep a maximum that has left the window.
  bool trail_fits(std::uint64_t period) const { return trail < period; }
  std::optional<std::string> check_trail(std::uint64_t period) const;

  ORVIK_JSON_RECORD(State, max, trail)
};

// Runs the tracker over real[index], real[index + 1], ..., each bar's window
// being the index + 1 values ending at it, and writes the maximum after each
// bar into out[0], out[1], .... Nothing happens when index >= real.size().
// Every caller passes index = period - 1; out must hold real.size() - index
// cells. W is the rescan's width (1, 4 or 8).
template <std::size_t W>
void cycle_max(std::span<const double> real, std::uint64_t period, std::uint64_t index, std::span<double> out,
               State& state);
extern template void cycle_max<1>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>,
                                  State&);
extern template void cycle_max<4>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>,
                                  State&);
extern template void cycle_max<8>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>,
                                  State&);

}  // namespace orvik::indicators::max
