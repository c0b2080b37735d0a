#pragma once
// The rolling-extreme lanes: a tracker as a lane record, the rescans of
// windows holding a NaN, the sweep that keeps a lane's cost flat in its
// window span bar by bar (fisher's), and the walk of kernels that step with
// a sweep (fisher) or over rows (stoch). The other extreme-based kernels
// (max, min, willr, aroon, aroonosc, donchianchannel, vhf, stochrsi,
// chandelierexit, ichimoku) take their extremes a piece of bars at a time as
// rows (extreme_rows.hpp).
//
// A lane keeps the one-series tracker's rules (rolling_extreme_state.hpp): a
// bar takes over the extreme when at least as extreme (a tie goes to the new
// bar), and the window is rescanned on the bar its extreme leaves. Rescanning
// costs the window's span, and on a trending series it happens every bar. A
// sweep answers those rescans from the van Herk / Gil-Werman split of the
// lane's values into blocks of one span (a window is the suffix of one block
// and the prefix of the next, the prefix winning ties as the newer), which
// gives every window's newest extreme in O(1) per bar. On a window without NaN
// that is what every scan returns, so the lane's values are the same bits
// whichever way they are found; and once the tracker agrees with the sweep on
// one such window it agrees on every later one until a NaN comes, so from then
// on the tracker is simply set from the sweep. Windows holding a NaN take the
// tracker's own step and its lane scan (`Scan`), as the kernels before the
// sweep did, so the lanes' NaN results are theirs.
//
// Lanes are walked a pair at a time over a whole run (Lanes<2>; a lone lane
// over Lanes<1>), each lane with its own blocks and table, so lanes of
// different spans pair up. A sweep lives for one run: nothing of it is saved.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "fault.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::extreme_lanes {

using rolling_extreme::Found;

// ---- number types ---------------------------------------------------------

// A walk takes G = 1 or 2 lanes at a time, over Lanes<G>. A lone lane is
// Lanes<1>, not double: a choice between two doubles compiles to a branch on
// data that no predictor guesses, between two lane vectors to a blend.
template <class T>
inline constexpr std::size_t kWidth = 0;
template <std::size_t G>
inline constexpr std::size_t kWidth<Lanes<G>> = G;

template <std::size_t G>
double lane(const Lanes<G>& v, std::size_t g) {
  return v.p[0][g];
}
template <std::size_t G>
bool lane(const Mask<G>& m, std::size_t g) {
  return m.p[0][g] != 0;
}
template <std::size_t G>
void set_lane(Lanes<G>& v, std::size_t g, double x) {
  v.p[0][g] = x;
}
template <std::size_t G>
void set_lane(Mask<G>& m, std::size_t g, bool x) {
  m.p[0][g] = x ? -1 : 0;
}

// Every lane of the mask set (a lone lane's partner is ignored).
template <std::size_t G>
bool every(const Mask<G>& m) {
  if constexpr (G == 1) return m.p[0][0] != 0;
  else return (m.p[0][0] & m.p[0][1]) != 0;
}

// No lane of x or y a NaN (a lone lane's partner is always a number).
template <std::size_t G>
bool numbers(const Lanes<G>& x, const Lanes<G>& y) {
  return __builtin_ia32_movmskpd(__builtin_ia32_cmpunordpd(x.p[0], y.p[0])) == 0;
}

// beyond(a, b) ? a : b lane by lane, in one instruction: the maximum
// instruction returns its second operand unless the first is greater, the
// minimum unless the first is smaller, which is the choice exactly, NaN and
// signed zeros included.
template <class Side, std::size_t G>
Lanes<G> pick(const Lanes<G>& a, const Lanes<G>& b) {
  Lanes<G> r;
  if constexpr (std::is_same_v<Side, rolling_extreme::Highest>) r.p[0] = __builtin_ia32_maxpd(a.p[0], b.p[0]);
  else r.p[0] = __builtin_ia32_minpd(a.p[0], b.p[0]);
  return r;
}

// The values of G series at one offset: src[g][t] in lane g.
template <class T>
T at(const std::array<const double*, kWidth<T>>& src, std::ptrdiff_t t) {
  if constexpr (kWidth<T> == 1) return T{{v2d{src[0][t], 0.0}}};
  else return T{{v2d{src[0][t], src[1][t]}}};
}

// ---- the lane record ------------------------------------------------------

// One lane's tracker: its extreme and trail, the trail (bars since the bar
// holding the extreme) counted in the number type so the record walks.
template <class T>
struct Track {
  T extreme{};
  T trail{};
  auto fields() { return std::tie(extreme, trail); }
};

namespace detail {
template <class Tracker>
struct SideOf;
template <class Side>
struct SideOf<rolling_extreme::Tracker<Side>> {
  using type = Side;
};
}  // namespace detail

// The side (Highest or Lowest) of a one-series tracker type.
template <class Tracker>
using SideOf = typename detail::SideOf<Tracker>::type;

template <class Side>
Track<double> track(const rolling_extreme::Tracker<Side>& t) {
  return {t.extreme(), static_cast<double>(t.trail)};
}

template <class Side>
rolling_extreme::Tracker<Side> tracker(const Track<double>& t) {
  rolling_extreme::Tracker<Side> r{};
  r.extreme() = t.extreme;
  r.trail = static_cast<std::uint64_t>(t.trail);
  return r;
}

// A lane's two trackers over a window: the lowest and the highest value.
template <class T>
struct Range {
  Track<T> low;
  Track<T> high;
  auto fields() { return std::tuple_cat(low.fields(), high.fields()); }
};

// The range of a core state holding min_state and max_state, and back.
template <class S>
Range<double> range(const S& s) {
  return {track(s.min_state), track(s.max_state)};
}
template <class S>
void put_range(const Range<double>& r, S& s) {
  s.min_state = tracker<rolling_extreme::Lowest>(r.low);
  s.max_state = tracker<rolling_extreme::Highest>(r.high);
}

// The range primed so that the first bar rescans its whole window of
// `span` values: the seeds (the first low and high) never reach an output.
inline Range<double> primed(double low, double high, std::size_t span) {
  const double lookback = static_cast<double>(span - 1);
  return {{low, lookback}, {high, lookback}};
}

// ---- the scans of windows holding a NaN -------------------------------------

// How a lane rescans a window: by single values from the newest back
// (find_backward), the older values by blocks of 8 and then the newest
// (find_with_newest), the older values by blocks of 4 and then the newest
// (which wins a tie, and wins where it or the older extreme is NaN), or the
// whole window by blocks of 8 (find_blocks). On a window without NaN all four
// give its newest extreme.
enum class Scan : std::uint8_t { kBackward, kWithNewest, kBlocks, kFoursWithNewest };

// A kernel's choice: single values up to a span of straight + 1, `past` for
// longer windows.
struct Rescans {
  std::size_t straight = 13;
  Scan past = Scan::kWithNewest;
  constexpr Scan of(std::size_t span) const { return span - 1 <= straight ? Scan::kBackward : past; }
};

template <class Side>
Found rescan(Scan scan, std::span<const double> w) {
  switch (scan) {
    case Scan::kBackward: return rolling_extreme::find_backward<Side>(w, w.back());
    case Scan::kWithNewest: return rolling_extreme::find_with_newest<Side>(w.first(w.size() - 1), w.back());
    case Scan::kBlocks: return rolling_extreme::find_blocks<Side, 8>(w);
    case Scan::kFoursWithNewest: {
      const std::size_t k = w.size() - 1;
      if (k == 0) return {0, w[0]};
      const Found f = rolling_extreme::find_blocks<Side, 4>(w.first(k));
      return Side::beyond(f.second, w[k]) ? f : Found{k, w[k]};
    }
  }
  ORVIK_ASSERT(false, "unknown rolling-extreme lane scan");
  return {0, 0.0};
}

// What a kernel's lanes are made from: lane j's window span (`span_of(j)`)
// and the rescans of its windows holding a NaN.
template <class SpanOf>
struct Spans {
  SpanOf span_of;
  Rescans rescans{};
  std::size_t span(std::size_t j) const { return span_of(j); }
  Scan scan(std::size_t j) const { return rescans.of(span_of(j)); }
};
template <class SpanOf>
Spans(SpanOf, Rescans) -> Spans<SpanOf>;

// ---- the sweep --------------------------------------------------------------

// The trackers of G lanes over windows of each lane's own span, one bar at a
// time, lane g's value at bar t of the run being src[g][t] (readable from
// t = 1 - span on: the window of the run's first bar). Each lane has its own
// blocks and table, so lanes of different spans share a sweep.
//
// What changes per bar is a separate, trivially copyable Hot record that the
// walk keeps as a local of its loop, so that it lives in registers: an output
// store might alias any double in memory, and would force members of an
// object in memory to be reloaded. The sweep object itself holds what a bar
// only reads (pointers and counts, which no double store aliases) and the
// tables, which live on the heap.
template <class Side, std::size_t G>
class Sweep {
 public:
  using T = Lanes<G>;
  using M = Mask<G>;
  using Sources = std::array<const double*, G>;
  using Counts = std::array<std::size_t, G>;

  struct Hot {
    // Lane g's table entry for bar b lies at entry[g] + 16 b: its table moved
    // back by the bar that started its current block, less one.
    std::array<std::uintptr_t, G> entry;
    std::ptrdiff_t next;  // the next bar that starts a block of some lane
    T prefix;                             // newest extreme of each block up to the current bar
    T prefix_at;
    T nan_at;                // the bar of the newest NaN, -inf before any
    M synced;                // the lane's tracker holds the sweep's extreme
    std::size_t ready_from;  // while every lane is synced, the first bar whose windows hold no NaN seen so
                             // far; otherwise past every bar
  };

  Sweep(const Sources& src, const Counts& span, const std::array<Scan, G>& scan)
      : src_(src), span_(span), scan_(scan) {
    std::size_t cells = 0;
    for (std::size_t g = 0; g < G; ++g) {
      ORVIK_ASSERT(span[g] >= 1, "rolling-extreme lane of an empty window");
      cells += span[g] + 1;
    }
    // Every entry a bar reads is written at its block's first bar.
    storage_ = std::make_unique_for_overwrite<v2d[]>(cells);
    for (std::size_t g = 0, at = 0; g < G; at += span[g] + 1, ++g) {
      table_[g] = storage_.get() + at;
      table_[g][span[g]] = v2d{Side::kNone, 0.0};  // after the block's end: beaten by every number
    }
  }

  // Before the run's first bar: the block before it complete (so that bar
  // starts one), no tracker on the sweep yet.
  // (The Hot record's vectors are only ever written whole, its lanes never
  // picked by a variable index: either would keep it out of registers.)
  Hot start() const {
    T nan_at = splat<T>(-std::numeric_limits<double>::infinity());
    std::array<std::uintptr_t, G> entry{};
    for (std::size_t g = 0; g < G; ++g) {
      const std::ptrdiff_t span = static_cast<std::ptrdiff_t>(span_[g]);
      entry[g] = entry_base(g, -span);
      for (std::ptrdiff_t t = 1 - span; t < 0; ++t)
        if (std::isnan(src_[g][t])) set_lane(nan_at, g, static_cast<double>(t));
    }
    return {entry, 0, T{}, T{}, nan_at, M{}, kNever};
  }

  // Whether bar t (x its values) leaves every lane's tracker on the sweep:
  // each lane has met it and its window holds no NaN.
  [[gnu::always_inline]] static bool ready(const Hot& h, std::size_t t, const T& x) {
    return (t >= h.ready_from) & numbers(x, x);
  }

  // Bar t, x its values (src[g][t]): the trackers after it, in `track`.
  // Ready: ready(h, t, x) holds, so no lane leaves the sweep.
  template <bool Ready>
  [[gnu::always_inline]] void step(Hot& h, std::size_t t, const T& x, Track<T>& track) const {
    const T now = splat<T>(static_cast<double>(t));
    const std::ptrdiff_t bar = static_cast<std::ptrdiff_t>(t);
    // The prefix takes the new value on a tie. (Where the two differ, on a
    // NaN, the prefix belongs to windows holding it, which never read it.)
    const M take = Side::at_least(x, h.prefix);
    h.prefix = pick<Side>(h.prefix, x);
    h.prefix_at = select(take, now, h.prefix_at);
    if (bar == h.next) [[unlikely]] {
      M edge{};
      std::ptrdiff_t next = open<0>(h, t, edge);
      if constexpr (G == 2) next = std::min(next, open<1>(h, t, edge));
      h.prefix = select(edge, x, h.prefix);
      h.prefix_at = select(edge, now, h.prefix_at);
      h.next = next;
    }
    // The window: the previous block from the current bar's offset + 1 on,
    // then the prefix, which wins a tie as the newer.
    T s, s_at;
    const std::uintptr_t offset = t * sizeof(v2d);
    if constexpr (G == 1) {
      const v2d e = *reinterpret_cast<const v2d*>(h.entry[0] + offset);
      s.p[0] = e;
      s_at.p[0] = __builtin_shufflevector(e, e, 1, 1);
    } else {
      const v2d e0 = *reinterpret_cast<const v2d*>(h.entry[0] + offset);
      const v2d e1 = *reinterpret_cast<const v2d*>(h.entry[1] + offset);
      s.p[0] = __builtin_shufflevector(e0, e1, 0, 2);
      s_at.p[0] = __builtin_shufflevector(e0, e1, 1, 3);
    }
    const M older = Side::beyond(s, h.prefix);
    const T e = pick<Side>(s, h.prefix);
    const T trail = now - select(older, s_at, h.prefix_at);
    if (!Ready) {
      h.nan_at = select(x != x, now, h.nan_at);
      const Alone a = alone(src_, span_, scan_, t, x, e, trail, h.nan_at, h.synced, track);
      h.synced = a.synced;
      h.ready_from = a.ready_from;
      track = a.track;
      return;
    }
    track.extreme = e;
    track.trail = trail;
  }

 private:
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

  // Lane g at bar t: when its block ends, the next one starts here (its lane
  // in `edge` set); the bar that starts its next block. (A lane picked by a
  // constant: a variable index, or a lambda holding the record, would keep
  // the Hot record out of registers.)
  template <std::size_t g>
  [[gnu::always_inline]] std::ptrdiff_t open(Hot& h, std::size_t t, M& edge) const {
    const std::ptrdiff_t bar = static_cast<std::ptrdiff_t>(t), span = static_cast<std::ptrdiff_t>(span_[g]);
    std::ptrdiff_t start = block_start(g, h.entry[g]);
    if (start + span == bar) {
      start = bar;
      h.entry[g] = entry_base(g, bar);
      set_lane(edge, g, true);
      next_block(table_[g], src_[g], span_[g], t);
    }
    return start + span;
  }

  // The entry base of lane g's block started at bar `start` (entry m of the
  // table serves bar start + m - 1), and back. Plain address arithmetic: the
  // base itself may lie outside the table.
  std::uintptr_t entry_base(std::size_t g, std::ptrdiff_t start) const {
    return reinterpret_cast<std::uintptr_t>(table_[g]) +
           static_cast<std::uintptr_t>(1 - start) * static_cast<std::uintptr_t>(sizeof(v2d));
  }
  std::ptrdiff_t block_start(std::size_t g, std::uintptr_t entry) const {
    return 1 - static_cast<std::ptrdiff_t>(entry - reinterpret_cast<std::uintptr_t>(table_[g])) /
                   static_cast<std::ptrdiff_t>(sizeof(v2d));
  }

  struct Alone {
    M synced;
    Track<T> track;
    std::size_t ready_from;
  };

  // The lanes whose window holds a NaN or whose tracker has not met the
  // sweep yet take the tracker's own step; a rescan of a window without NaN
  // is answered by the sweep (e, trail). All by value: a reference would let
  // the Hot record and the walk's record escape into memory for the whole
  // loop.
  [[gnu::noinline]] static Alone alone(Sources src, Counts span, std::array<Scan, G> scan, std::size_t t, T x, T e,
                                       T trail, T nan_at, M synced, Track<T> track) {
    // The first bar after this one whose windows hold no NaN seen so far:
    // lane g's window is clean from its newest NaN's bar + span on.
    double clean_from = static_cast<double>(t + 1);
    for (std::size_t g = 0; g < G; ++g) {
      const double clean_at = lane(nan_at, g) + static_cast<double>(span[g]);
      const bool c = clean_at <= static_cast<double>(t);
      clean_from = std::max(clean_from, clean_at);
      const double eg = lane(e, g), tg = lane(trail, g);
      double extreme = lane(track.extreme, g), age = lane(track.trail, g);
      if (c && lane(synced, g)) {
        extreme = eg;
        age = tg;
      } else {
        if (age == static_cast<double>(span[g] - 1)) {
          if (c) {
            extreme = eg;
            age = tg;
          } else {
            const Found f = rescan<Side>(scan[g], std::span<const double>(src[g] + t + 1 - span[g], span[g]));
            extreme = f.second;
            age = static_cast<double>(span[g] - 1 - f.first);
          }
        } else if (Side::at_least(lane(x, g), extreme)) {
          extreme = lane(x, g);
          age = 0.0;
        } else {
          age += 1.0;
        }
        set_lane(synced, g,
                 c && std::bit_cast<std::uint64_t>(extreme) == std::bit_cast<std::uint64_t>(eg) && age == tg);
      }
      set_lane(track.extreme, g, extreme);
      set_lane(track.trail, g, age);
    }
    return {synced, track, every(synced) ? static_cast<std::size_t>(clean_from) : kNever};
  }

  // Bar t starts a block of one lane: the suffixes of the one before it
  // (offsets 1 .. span - 1, bars t - span + 1 .. t - 1), newest extreme
  // first, only a strictly more extreme value replacing, so ties keep the
  // newer bar. Entry m is {extreme, its bar}.
  [[gnu::always_inline]] static void next_block(v2d* table, const double* src, std::size_t span, std::size_t t) {
    if (span < 2) return;
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(t) - static_cast<std::ptrdiff_t>(span);
    Lanes<1> here = Lanes<1>::splat(static_cast<double>(t) - 1.0);
    Lanes<1> e = Lanes<1>::splat(src[t - 1]), q = here;
    table[span - 1] = v2d{e.p[0][0], q.p[0][0]};
    for (std::size_t m = span - 2; m >= 1; --m) {
      const Lanes<1> v = Lanes<1>::splat(src[first + static_cast<std::ptrdiff_t>(m)]);
      here = here - 1.0;
      q = select(Side::beyond(v, e), here, q);
      e = pick<Side>(v, e);
      table[m] = __builtin_shufflevector(e.p[0], q.p[0], 0, 2);
    }
  }

  Sources src_;
  Counts span_;
  std::array<Scan, G> scan_;
  std::unique_ptr<v2d[]> storage_;
  std::array<v2d*, G> table_{};  // lane g's entries by offset in its previous block; [span] is none
};

// The two sweeps of a record with the trackers `low` (the minimum) and
// `high` (the maximum), each over its own values.
template <std::size_t G>
struct Sides {
  using Low = Sweep<rolling_extreme::Lowest, G>;
  using High = Sweep<rolling_extreme::Highest, G>;
  using T = Lanes<G>;
  struct Hot {
    typename Low::Hot low;
    typename High::Hot high;
  };

  Low low;
  High high;

  Sides(const typename Low::Sources& lows, const typename High::Sources& highs, const typename Low::Counts& span,
        const std::array<Scan, G>& scan)
      : low(lows, span, scan), high(highs, span, scan) {}

  Hot start() const { return {low.start(), high.start()}; }
  [[gnu::always_inline]] static bool ready(const Hot& h, std::size_t t, const T& lo, const T& hi) {
    return (t >= std::max(h.low.ready_from, h.high.ready_from)) & numbers(lo, hi);
  }
  template <bool Ready, class Record>
  [[gnu::always_inline]] void step(Hot& h, std::size_t t, const T& lo, const T& hi, Record& r) const {
    low.template step<Ready>(h.low, t, lo, r.low);
    high.template step<Ready>(h.high, t, hi, r.high);
  }
};

// Lane j + g's span and scan for g < G, from a kernel's arguments.
template <std::size_t G, class Args>
std::array<std::size_t, G> spans_of(const Args& args, std::size_t j) {
  std::array<std::size_t, G> s{};
  for (std::size_t g = 0; g < G; ++g) s[g] = args.span(j + g);
  return s;
}
template <std::size_t G, class Args>
std::array<Scan, G> scans_of(const Args& args, std::size_t j) {
  std::array<Scan, G> s{};
  for (std::size_t g = 0; g < G; ++g) s[g] = args.scan(j + g);
  return s;
}

// ---- the walk ---------------------------------------------------------------

// A kernel is a class template over the lane count G (its number type T is
// Lanes<G>), one object per group
// of lanes and run, made from (args, j, taps, states): j the group's first
// lane, taps[i][g] tap i of lane j + g, states[g] lane j + g's state. It has
//   using Hot;                 // what its sweeps change per bar (trivially copyable)
//   using Fed;                 // what its sweeps take per bar
//   Hot start() const;
//   Fed feed(R<T>&, t, const std::array<T, Taps>& x);  // once per bar
//   Fed again(t, x) const;    // optional: feed's result again, where feed has effects
//   bool ready(const Hot&, t, const Fed&) const;        // every sweep's ready()
//   template <bool Ready> std::array<T, Lines> step(R<T>&, Hot&, t, x, const Fed&);
//   void finish(std::size_t run);                       // optional, after the run
// and its sweeps and R's trackers do the rest.

namespace detail {

template <std::size_t Lines, class T, class Out>
[[gnu::always_inline]] inline void store(const Out& out, std::size_t t, const std::array<T, Lines>& v, bool every) {
#pragma GCC unroll 8
  for (std::size_t k = 0; k < Lines; ++k)
    for (std::size_t g = 0; g < kWidth<T>; ++g)
      if (every || out[k][g] != nullptr) out[k][g][t] = lane(v[k], g);
}

// A bar that needs a lane's own step, out of line: everything the loop holds
// in registers goes in and comes out by value, so that no vector is live
// across the call (no vector register survives one).
template <class Kernel, class R, class X, std::size_t Lines>
struct Cold {
  R r;
  typename Kernel::Hot hot;
  std::array<X, Lines> v;
};

template <class Kernel, class R, class X, std::size_t Taps>
[[gnu::noinline]] auto cold(Kernel& kernel, R r, typename Kernel::Hot hot, std::size_t t, std::array<X, Taps> x,
                            typename Kernel::Fed fed) {
  const auto v = kernel.template step<false>(r, hot, t, x, fed);
  return Cold<Kernel, R, X, std::tuple_size_v<std::remove_const_t<decltype(v)>>>{r, hot, v};
}

// One group's run. The record comes in and goes out by value and the
// kernel's Hot record is a local here, so both stay in registers: an output
// store might alias any double in memory and would force them to be
// reloaded. The bars whose trackers all stay on their sweeps run in an inner
// loop without a call; a bar that needs a lane's own step leaves it.
template <bool Every, template <std::size_t> class Kernel, class T, class R, class Args, class Group, class In,
          class Out>
[[gnu::flatten]] R bars(R r, const Args& args, std::size_t j, const In& taps, const Group& group, const Out& lines,
       std::size_t run) {
  constexpr std::size_t Taps = std::tuple_size_v<In>;
  const In in = taps;
  const Out out = lines;
  Kernel<kWidth<T>> kernel(args, j, in, group);
  typename Kernel<kWidth<T>>::Hot hot = kernel.start();
  const auto taps_at = [&](std::size_t t) {
    std::array<T, Taps> x;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < Taps; ++i) x[i] = at<T>(in[i], static_cast<std::ptrdiff_t>(t));
    return x;
  };
  std::size_t t = 0;
  for (;;) {
    for (; t < run; ++t) {
      const std::array<T, Taps> x = taps_at(t);
      const auto fed = kernel.feed(r, t, x);
      if (!kernel.ready(hot, t, fed)) [[unlikely]] break;
      store(out, t, kernel.template step<true>(r, hot, t, x, fed), Every);
    }
    if (t >= run) break;
    // The bar the inner loop left: its taps again, and what its sweeps took
    // (`again` where feeding has effects), rather than both held in memory
    // across every bar of the loop.
    const std::array<T, Taps> x = taps_at(t);
    typename Kernel<kWidth<T>>::Fed fed;
    if constexpr (requires { kernel.again(t, x); }) fed = kernel.again(t, x);
    else fed = kernel.feed(r, t, x);
    const auto c = cold(kernel, r, hot, t, x, fed);
    r = c.r;
    hot = c.hot;
    store(out, t, c.v, Every);
    ++t;
  }
  if constexpr (requires { kernel.finish(run); }) kernel.finish(run);
  return r;
}

}  // namespace detail

// Walks K lanes G at a time over one run (lane_walk's taps and lines): for
// each group of G lanes it gathers their records R (S derives from R<double>;
// whatever else S holds, the kernel handles), runs the kernel over every bar
// and scatters the records back.
template <template <std::size_t> class Kernel, std::size_t K, template <class> class R, class S,
          std::size_t Taps, std::size_t Lines, class Args>
void walk(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
          road_train::LaneStates<S, K> states, std::size_t run, const Args& args) {
  constexpr std::size_t W = std::min(lane_walk::kPass, K);
  using T = Lanes<W>;
  static_assert(std::is_base_of_v<R<double>, S>, "a lane state must hold its lane record");
  for (std::size_t j = 0; j < K; j += W) {
    std::array<std::array<const double*, W>, Taps> in;
    std::array<S*, W> group;
    std::array<R<double>*, W> records;
    for (std::size_t g = 0; g < W; ++g) {
      for (std::size_t i = 0; i < Taps; ++i) in[i][g] = taps[j + g][i];
      group[g] = states[j + g];
      records[g] = states[j + g];
    }
    std::array<std::array<double*, W>, Lines> out;
    bool every_line = true;
    for (std::size_t k = 0; k < Lines; ++k)
      for (std::size_t g = 0; g < W; ++g) {
        out[k][g] = lines[j + g][k];
        every_line = every_line && out[k][g] != nullptr;
      }
    R<T> r = lane_walk::gather<W, R>(records.data());
    // The store of every line, or a null test per line and bar: decided once.
    if (every_line) r = detail::bars<true, Kernel, T>(r, args, j, in, group, out, run);
    else r = detail::bars<false, Kernel, T>(r, args, j, in, group, out, run);
    lane_walk::scatter<W, R>(r, records.data());
  }
}

}  // namespace orvik::indicators::simd_indicators::extreme_lanes
