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
//
// The rescans would make a bar cost O(period) whenever the extreme leaves, as
// on a trending series it keeps doing. A calculation over consecutive
// windows of one array therefore takes a whole run of bars at once (run()),
// which gives the same results in O(1) per bar on windows without NaN and
// no tracker step at all once the tracker is in step; a Pass does the same
// bar by bar.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/missing_bars.hpp"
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

  static constexpr double kNone = -std::numeric_limits<double>::infinity();  // beaten by every number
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

  static constexpr double kNone = std::numeric_limits<double>::infinity();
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
// result; a NaN newest value starting the minimum's tail makes the whole
// tail lose (it is the window's newest value, so nothing newer is lost); the
// maximum's tail passes over NaN values wherever they stand. The window must
// not be empty.
//
// So every scan leaves a tracker holding a value at least as extreme as
// every number newer than the window's newest NaN (or a NaN that makes it
// rescan before the window is clean), and the steps keep that: on every
// window without NaN the tracker holds that window's newest extreme, however
// the NaN before it was scanned.
template <class Side, std::size_t B>
Found find_blocks(std::span<const double> window);

// The scan by single values from the newest value back to the oldest,
// replacing only on a strictly more extreme value, so ties keep the newer
// position and no NaN is ever chosen over a number. The newest position is
// taken as `newest`, not read from the window. A run looks with it whether
// its tracker already holds a clean window's newest extreme; the lane
// windows' rolling extremes (ring_buffer/*/mirror_buffer.hpp) rescan with it,
// `newest` being the value just pushed.
template <class Side>
Found find_backward(std::span<const double> window, double newest);

// The extreme of `older` (the values before the newest bar, oldest first, at
// least one) and the newest value x, counted at position older.size():
// `older` by blocks of 8, then x, which wins a tie. A NaN x, or a NaN oldest
// value, makes x the result.
template <class Side>
Found find_with_newest(std::span<const double> older, double x);

// Which scan rescans a window of `span` values: single values up to
// `single`, blocks of 4 up to `fours`, blocks of 8 past it. The scans pick
// different values from a window holding a NaN, so every path of an
// indicator (the whole call, streaming, both lane forms) reads the one
// constant its indicator declares, and they agree on such windows too.
struct Scans {
  std::uint64_t single = 0;
  std::uint64_t fours = 0;
  constexpr std::size_t width(std::uint64_t span) const { return span <= single ? 1 : span <= fours ? 4 : 8; }
  // The scans of width w (1, 4 or 8) at every span.
  static constexpr Scans only(std::size_t w) {
    constexpr std::uint64_t kEvery = std::numeric_limits<std::uint64_t>::max();
    return w == 1 ? Scans{kEvery, kEvery} : w == 4 ? Scans{0, kEvery} : Scans{0, 0};
  }
};

// The trackers' own scans, which max and min use (and every indicator that
// declares them as its own): single values up to a span of 4, blocks of 4
// up to 29, blocks of 8 from 30.
inline constexpr Scans kScans{4, 29};

// f(std::integral_constant<std::size_t, W>{}) for a scan width W of 1, 4
// or 8: the one place a width chosen at run time picks the code of its scan.
template <class F>
decltype(auto) with_width(std::size_t width, F&& f) {
  switch (width) {
    case 1: return f(std::integral_constant<std::size_t, 1>{});
    case 4: return f(std::integral_constant<std::size_t, 4>{});
    default:
      ORVIK_ASSERT(width == 8, "rolling-extreme scan width must be 1, 4 or 8");
      return f(std::integral_constant<std::size_t, 8>{});
  }
}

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
struct Tracker;

// A tracker's pass over consecutive windows of one array (each window one bar
// after the last, `span` values long), computing beside the tracker the
// newest extreme of every window without a NaN in O(1) per bar, whatever
// the span: the van Herk / Gil-Werman split of the array into blocks of
// `span` values, a window being the suffix of one block and the prefix of the
// next, the prefix winning ties as the newer. On such a window this is what
// every scan returns, so it answers the tracker's rescans; and once the
// tracker agrees with it on one window, it agrees on every later window until
// a NaN comes (the take-over rule keeps the newest extreme), so the tracker is
// simply set from it. Windows with a NaN take the tracker's own steps and
// scans. Nothing of the pass is saved: it starts again with every call.
//
// A pass shorter than its span keeps itself off (building the first block
// would cost more than the scans it saves) and the tracker steps alone.
template <class Side>
class Pass {
 public:
  Pass(std::uint64_t span, std::size_t bars) : on_(span >= 1 && bars >= span) {}

  // The bar whose window is `window` (its new value last): the tracker's
  // step, with the same result as Tracker::update<W>(window).
  template <std::size_t W>
  void step(Tracker<Side>& t, std::span<const double> window) {
    if (!started_) [[unlikely]] {
      if (!on_) return t.template update<W>(window);
      start(window);
    } else {
      advance(window);
    }
    // The window is the suffix from offset offset_ + 1 of the previous block
    // and the prefix up to at_, which wins a tie as the newer; a window that
    // is one whole block meets the suffix's none, which every number beats.
    const double s = suffix_[offset_ + 1];
    const double e = Side::beyond(s, prefix_) ? s : prefix_;
    const std::size_t trail = at_ - pick(Side::beyond(s, prefix_), suffix_at_[offset_ + 1], prefix_at_);
    if (synced_ && at_ + 1 - window.size() >= clean_from_) [[likely]] {
      t.extreme() = e;
      t.trail = trail;
      return;
    }
    step_alone<W>(t, window, e, trail);
  }

 private:
  // The selections here follow the data, which no predictor guesses: each
  // double is chosen as `beyond(a, b) ? a : b` (one maximum or minimum
  // instruction; where they differ on NaN, the result is never used) and
  // each position by a mask.
  static std::size_t pick(bool c, std::size_t a, std::size_t b) {
    const std::size_t m = -static_cast<std::size_t>(c);
    return (a & m) | (b & ~m);
  }
  // The next bar: its NaN, and the prefix it extends or the block it starts.
  void advance(std::span<const double> window) {
    const std::size_t at = at_ + 1;
    ORVIK_ASSERT(&window.back() == base_ + at, "rolling-extreme pass skipped a bar");
    at_ = at;
    const double x = window.back();
    clean_from_ = pick(std::isnan(x), at + 1, clean_from_);
    if (++offset_ == window.size()) [[unlikely]] return next_block(window);
    prefix_at_ = pick(Side::beyond(prefix_, x), prefix_at_, at);
    prefix_ = Side::beyond(prefix_, x) ? prefix_ : x;
  }

  // The tracker's own step, its rescan answered by (e, trail) when the
  // window holds no NaN; the pass and the tracker are in step again when
  // they agree.
  template <std::size_t W>
  void step_alone(Tracker<Side>& t, std::span<const double> window, double e, std::size_t trail) {
    const std::size_t span = window.size();
    const bool clean = at_ + 1 - span >= clean_from_;
    if (!t.take(window.back(), span))
      t.settle(clean ? Found{span - 1 - trail, e} : find<Side, W>(window), span);
    synced_ = clean && std::bit_cast<std::uint64_t>(t.extreme()) == std::bit_cast<std::uint64_t>(e) &&
              t.trail == trail;
  }

  // The first window, which is block 0 whole.
  void start(std::span<const double> window);
  // A block starting at the window's new value: the suffixes of the one
  // before it (the newest extreme of each value to its end, at offsets
  // 1 .. span - 1, which are the window's older values).
  void next_block(std::span<const double> window);

  bool on_;
  bool started_ = false;
  bool synced_ = false;  // the tracker holds this pass's extreme
  const double* base_ = nullptr;
  std::size_t at_ = 0;          // position of the newest value, from base_
  std::size_t offset_ = 0;      // its offset in its block
  std::size_t clean_from_ = 0;  // windows starting here or later hold no NaN
  double prefix_ = 0.0;         // newest extreme of the block up to at_
  std::size_t prefix_at_ = 0;
  std::vector<double> suffix_;  // by offset in the previous block; [span] is none
  std::vector<std::size_t> suffix_at_;
};

// The passes of a (minimum, maximum) pair of trackers.
struct PairPass {
  Pass<Lowest> min;
  Pass<Highest> max;
  PairPass(std::uint64_t span, std::size_t bars) : min(span, bars), max(span, bars) {}
};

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

  // The same bar within a pass: the same result, in O(1) on windows without
  // NaN.
  template <std::size_t W>
  void update(std::span<const double> window, Pass<Side>& pass) {
    pass.template step<W>(*this, window);
  }

  // The record does not know its period, so its reader cannot check the
  // trail; an owner's validate() calls this with the period it keeps. A trail
  // at or past the period would make the lane kernels, which rescan only at
  // exactly period - 1, keep an extreme that has left the window.
  bool trail_fits(std::uint64_t period) const { return this->trail < period; }
  std::optional<std::string> check_trail(std::uint64_t period) const;

 private:
  friend class Pass<Side>;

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

// The tracker's bars over the windows real[k .. k + span - 1],
// k = 0 .. out.size() - 1, each bar's extreme written to out[k]: bit for bit
// what Tracker::update<W> leaves bar by bar, the tracker included, whatever
// it held before. Windows with a NaN, and clean windows until the tracker
// holds the newest extreme, take the tracker's own steps; every later clean
// window takes the newest extreme from van Herk / Gil-Werman blocks computed
// for the whole stretch at once, in O(1) per bar with no tracker step at
// all. real must hold out.size() + span - 1 values, span at least 1.
template <class Side, std::size_t W>
void run(std::span<const double> real, std::uint64_t span, Tracker<Side>& state, std::span<double> out);

// What a run keeps between the pieces of one long run (a caller cutting its
// bars into chunks to keep its lines small): buffers, and whether the
// tracker holds the newest extreme of a clean last window. Start each series
// with a new one. And what the last piece met: `gaps`, its windows holding a
// NaN, which the run finds anyway, for a caller that blanks the outputs of
// such windows (missing_bars.hpp) without looking again. A run of fewer bars
// than its span looks for none unless `wants_gaps`.
struct Scratch {
  std::vector<double> values;
  std::vector<std::size_t> at;
  bool synced = false;
  bool wants_gaps = false;
  missing_bars::Gaps gaps;
};

// The same, one piece of a longer run, with each bar's age (the tracker's
// trail) into ages[k] unless `ages` is empty.
template <class Side, std::size_t W>
void run(std::span<const double> real, std::uint64_t span, Tracker<Side>& state, std::span<double> out,
         std::span<std::uint64_t> ages, Scratch& scratch);

// The bars of a piece of a run: at least 16 spans, so that each piece's
// O(span) start is repaid, and at least 4096 (small lines that stay in the
// cache instead of whole-series ones).
constexpr std::size_t piece_bars(std::uint64_t span) { return span < 256 ? 4096 : 16 * span; }

// The same, but at most 32768 bars (4 spans for spans past 8192), for runs
// whose passes over a piece's lines (input, both sides' extremes, output:
// 256 KiB each at 32768 bars) would otherwise outgrow a core's second-level
// cache beside the blocks' scratch (vhf, aroon). A run whose pieces carry
// less beside the extremes (willr, stochrsi, chandelierexit) keeps the
// longer pieces, whose fewer starts cost less than the cache saves.
constexpr std::size_t cached_piece_bars(std::uint64_t span) {
  if (span <= 2048) return piece_bars(span);
  return span <= 8192 ? std::size_t{1} << 15 : 4 * span;
}
template <class Side>
void run(std::span<const double> real, std::uint64_t span, Tracker<Side>& state, std::span<double> out,
         std::size_t width);

#define ORVIK_ROLLING_EXTREME_SIDE(EXTERN, Side)                                                               \
  EXTERN template class Pass<Side>;                                                                            \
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
                                   Tracker<Side>&, std::size_t);                                               \
  EXTERN template void run<Side, 1>(std::span<const double>, std::uint64_t, Tracker<Side>&, std::span<double>, \
                                    std::span<std::uint64_t>, Scratch&);                                     \
  EXTERN template void run<Side, 4>(std::span<const double>, std::uint64_t, Tracker<Side>&, std::span<double>, \
                                    std::span<std::uint64_t>, Scratch&);                                     \
  EXTERN template void run<Side, 8>(std::span<const double>, std::uint64_t, Tracker<Side>&, std::span<double>, \
                                    std::span<std::uint64_t>, Scratch&);                                     \
  EXTERN template void run<Side, 1>(std::span<const double>, std::uint64_t, Tracker<Side>&, std::span<double>); \
  EXTERN template void run<Side, 4>(std::span<const double>, std::uint64_t, Tracker<Side>&, std::span<double>); \
  EXTERN template void run<Side, 8>(std::span<const double>, std::uint64_t, Tracker<Side>&, std::span<double>); \
  EXTERN template void run<Side>(std::span<const double>, std::uint64_t, Tracker<Side>&, std::span<double>,     \
                                 std::size_t);

ORVIK_ROLLING_EXTREME_SIDE(extern, Highest)
ORVIK_ROLLING_EXTREME_SIDE(extern, Lowest)

}  // namespace orvik::indicators::rolling_extreme
