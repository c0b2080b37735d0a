#pragma once
// The rolling-extreme tracker that max, min and the indicators built on them
// hold by value, and the window scans behind it, written once for both sides.
// A side (Highest or Lowest) says what "at least as extreme" means, which
// way its single-value scans run, and what its record calls the extreme;
// indicators::max::State is Tracker<Highest>, indicators::min::State is
// Tracker<Lowest> (max_state.hpp, min_state.hpp).
//
// A tracker keeps the window's extreme and its trail, the age in bars of the
// newest bar holding it (0 for the bar just processed). A bar costs one
// comparison; only when the bar holding the extreme leaves the window is the
// window scanned again. Ties always go to the newer value, so on data without
// NaN every scan returns the same value and position. With NaN the scans
// differ on purpose (the comparisons are ordered, false against NaN), and
// each scan below says what it does with one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "json/json.hpp"

namespace orvik::indicators::rolling_extreme {

// (position counted from the window's oldest value, the extreme).
using Found = std::pair<std::size_t, double>;

// The maximum. Its scans by single values (and the block scans' tails) run
// forward from the oldest value, a value >= the running maximum replacing it.
struct Highest {
  struct Fields {
    double max = 0.0;
    std::uint64_t trail = 0;
    ORVIK_JSON_RECORD(State, max, trail)
  };
  static double& extreme(Fields& f) { return f.max; }
  static double extreme(const Fields& f) { return f.max; }

  static constexpr std::string_view kField = "max";
  static constexpr std::string_view kNoun = "maximum";
  static constexpr bool kScansForward = true;

  // a takes over from b (a tie counts); on doubles or lanes.
  template <class T>
  static auto at_least(const T& a, const T& b) {
    return a >= b;
  }
  // a is strictly more extreme than b.
  template <class T>
  static auto beyond(const T& a, const T& b) {
    return a > b;
  }
};

// The minimum. Its scans by single values (and the block scans' tails) run
// backward from the newest value, only a strictly smaller value replacing the
// running minimum.
struct Lowest {
  struct Fields {
    double min = 0.0;
    std::uint64_t trail = 0;
    ORVIK_JSON_RECORD(State, min, trail)
  };
  static double& extreme(Fields& f) { return f.min; }
  static double extreme(const Fields& f) { return f.min; }

  static constexpr std::string_view kField = "min";
  static constexpr std::string_view kNoun = "minimum";
  static constexpr bool kScansForward = false;

  template <class T>
  static auto at_least(const T& a, const T& b) {
    return a <= b;
  }
  template <class T>
  static auto beyond(const T& a, const T& b) {
    return a < b;
  }
};

// The scan by single values in the side's direction: the maximum forward
// from the oldest value, so a NaN oldest value is never replaced; the
// minimum backward from the newest, so a NaN newest value is never
// replaced. Any other NaN is passed over. The window must not be empty.
template <class Side>
Found find_single(std::span<const double> window);

// The scan by blocks of B (4 or 8): value 0 first, then the blocks
// [1, B], [B + 1, 2B], ... oldest first, then the (size - 1) mod B tail run
// by single values as above. A block is folded only when one of its values is
// at least as extreme as the running one (one packed comparison); its fold
// ignores NaN and reports the newest position of its extreme, and the tail
// wins ties against the blocks. A NaN oldest value therefore stays the
// result; a NaN value starting a tail (its first value for the maximum, its
// newest for the minimum) makes the whole tail lose. The window must not be
// empty.
template <class Side, std::size_t B>
Found find_blocks(std::span<const double> window);

// The lane kernels' scan by single values: from the newest value back to the
// oldest, replacing only on a strictly more extreme value, so ties keep the
// newer position and no NaN is ever chosen over a number. The newest position
// is taken as `newest` (the value just pushed), not read from the window.
template <class Side>
Found find_backward(std::span<const double> window, double newest);

// The extreme of `older` (the values before the newest bar, oldest first, at
// least one) and the newest value x, counted at position older.size():
// `older` by blocks of 8, then x, which wins a tie. A NaN x, or a NaN oldest
// value, makes x the result.
template <class Side>
Found find_with_newest(std::span<const double> older, double x);

// Which scan the one-series calculations use for a period: single values up
// to 4, blocks of 4 up to 29, blocks of 8 from 30.
constexpr std::size_t scan_width(std::uint64_t period) { return period <= 4 ? 1 : period <= 29 ? 4 : 8; }

// The scan of width W: 1 for single values, 4 or 8 for blocks.
template <class Side, std::size_t W>
Found find(std::span<const double> window) {
  static_assert(W == 1 || W == 4 || W == 8);
  if constexpr (W == 1) return find_single<Side>(window);
  else return find_blocks<Side, W>(window);
}
template <class Side>
Found find(std::span<const double> window, std::size_t width);

template <class Side>
struct Tracker : Side::Fields {
  double& extreme() { return Side::extreme(*this); }
  double extreme() const { return Side::extreme(*this); }

  // Seeds a tracker at bar `index` of `real`. With a complete window
  // (index + 1 >= period) it scans real[0 .. index] with the period's scan;
  // otherwise it takes one step from {real[0], index}. The extreme goes into
  // out[0] when `out` is not empty. index must be below real.size().
  static Tracker init_state(std::span<const double> real, std::uint64_t period, std::uint64_t index,
                            std::span<double> out);

  // One bar. `window` is the bar's whole window, oldest first, the new value
  // last; its length is the period. A stored trail of period - 1 or more
  // makes this bar rescan with the scan of width W.
  template <std::size_t W>
  void update(std::span<const double> window) {
    const std::uint64_t p = window.size();
    if (take(window[p - 1], p)) return;
    settle(find<Side, W>(window), p);
  }

  // The record does not know its period, so its reader cannot check the
  // trail; an owner's validate() calls this with the period it keeps. A trail
  // at or past the period would make the lane kernels, which rescan only at
  // exactly period - 1, keep an extreme that has left the window.
  bool trail_fits(std::uint64_t period) const { return this->trail < period; }
  std::optional<std::string> check_trail(std::uint64_t period) const;

 private:
  // The bar's own step; false when the held extreme leaves with this bar.
  bool take(double x, std::uint64_t p) {
    if (++this->trail >= p) return false;
    if (Side::at_least(x, extreme())) {
      extreme() = x;
      this->trail = 0;
    }
    return true;
  }
  void settle(const Found& f, std::uint64_t p) {
    extreme() = f.second;
    this->trail = p - 1 - f.first;
  }
};

// Runs the tracker over real[index], real[index + 1], ..., each bar's window
// being the index + 1 values ending at it, and writes the extreme after each
// bar into out[0], out[1], .... Nothing happens when index >= real.size().
// Every caller passes index = period - 1; out must hold real.size() - index
// cells. W is the rescan's width (1, 4 or 8); `width` picks it at run time.
template <class Side, std::size_t W>
void cycle(std::span<const double> real, std::uint64_t period, std::uint64_t index, std::span<double> out,
           Tracker<Side>& state);
template <class Side>
void cycle(std::span<const double> real, std::uint64_t period, std::uint64_t index, std::span<double> out,
           Tracker<Side>& state, std::size_t width);

#define ORVIK_ROLLING_EXTREME_SIDE(EXTERN, Side)                                                               \
  EXTERN template Found find_single<Side>(std::span<const double>);                                            \
  EXTERN template Found find_blocks<Side, 4>(std::span<const double>);                                         \
  EXTERN template Found find_blocks<Side, 8>(std::span<const double>);                                         \
  EXTERN template Found find_backward<Side>(std::span<const double>, double);                                  \
  EXTERN template Found find_with_newest<Side>(std::span<const double>, double);                               \
  EXTERN template Found find<Side>(std::span<const double>, std::size_t);                                      \
  EXTERN template struct Tracker<Side>;                                                                        \
  EXTERN template void cycle<Side, 1>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>, \
                                      Tracker<Side>&);                                                         \
  EXTERN template void cycle<Side, 4>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>, \
                                      Tracker<Side>&);                                                         \
  EXTERN template void cycle<Side, 8>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>, \
                                      Tracker<Side>&);                                                         \
  EXTERN template void cycle<Side>(std::span<const double>, std::uint64_t, std::uint64_t, std::span<double>,    \
                                   Tracker<Side>&, std::size_t);

ORVIK_ROLLING_EXTREME_SIDE(extern, Highest)
ORVIK_ROLLING_EXTREME_SIDE(extern, Lowest)

}  // namespace orvik::indicators::rolling_extreme
