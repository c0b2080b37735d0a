#pragma once
// The lanes of indicators whose step moves running sums by the value entering
// and the values some bars back (ultosc, vortex), from one description.
//
// Over option sets the group shares a window kept as a linear history
// instead of a ring: a ring read in time order fills the front; each block
// of bars is written after it, so the value p bars before entry t sits at
// t − p, with no wrapping and one position for every lane; after a block the
// newest `capacity` entries slide to the front. A block is at least as long
// as the window, so sliding costs at most one copy per bar. Over assets,
// whose lanes share no entry, a pair of lanes runs the whole run in one
// pass over one ring of lane vectors (`assets`).
#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"
#include "ring_buffer/buffer.hpp"

namespace orvik::indicators::simd_indicators::window_history {

// The fewest bars of a block.
inline constexpr std::size_t kBlock = 1024;

template <class E, std::size_t S>
struct History {
  std::uint64_t capacity;
  std::size_t block;
  std::array<std::vector<E>, S> series;  // capacity + block entries each

  History(std::uint64_t capacity, std::size_t run)
      : capacity(capacity), block(std::min<std::size_t>(std::max<std::size_t>(kBlock, capacity), run)) {
    for (auto& s : series) s.resize(capacity + block);
  }

  // Where series s of the current block starts; the entry p bars before
  // entry t of the block is at t − p from here (p at most the capacity).
  E* block_of(std::size_t s) { return series[s].data() + capacity; }

  // After a block of `bars` bars: its newest `capacity` entries to the front.
  void slide(std::size_t bars) {
    for (auto& s : series) std::memmove(s.data(), s.data() + bars, capacity * sizeof(E));
  }

  // The k-th oldest of the newest `p` entries (after the last slide).
  const E& recent(std::size_t s, std::uint64_t p, std::uint64_t k) const { return series[s][capacity - p + k]; }
};

// ---- the walk of a window of running sums ---------------------------------
//
// What ultosc and vortex share: each bar turns its input values and the
// previous bar's (`Prev`) into `series` entering values, and the step moves
// running sums (`Sums`) by them and by the values that left windows `backs`
// bars back. The window is the lane state's ring of the longest window
// (`capacity` = the last back), `series` values a slot. A description W
// (Described below: a compile error where it does not fit) holds
//   static constexpr std::size_t inputs, series, backs, lines;
//   using State;                                       // the lane state
//   template <class T> using Sums, Prev;               // lane records with fields()
//   static bool full(const State&, std::uint64_t capacity);  // a full ring of that capacity
//   static auto& ring(auto& state);                    // its ring: index, capacity, prev_idx
//   static std::array<double, series> slot(const State&, std::uint64_t slot);
//   static void put(State&, std::uint64_t slot, const std::array<double, series>&);
//   static Sums<double> sums(const State&); static void set_sums(State&, const Sums<double>&);
//   static Prev<double> prev(const State&); static void set_prev(State&, const Prev<double>&);
//   template <class T> static std::array<T, series> enter(Prev<T>&, const std::array<T, inputs>& bar);
//   static auto watched(const State&, const std::array<const double*, inputs>& bars);
//     what a run's watches read from its bars (window_watch::of), as the one-series call's;
//   template <class T> static void move(Sums<T>&, const std::array<T, series>& entering,
//                                       const std::array<std::array<T, series>, backs>& leaving);
//   template <class T> static std::array<T, lines> lines_of(const Sums<T>&, const std::array<T, series>& entering);
//   template <class T> static T magnitude(const std::array<T, series>& entry);  // what the watch sees (T double or Quad)
//   static window_watch::Watch& watch(State&, std::size_t back);            // that window's watch
//   template <class T> static void afresh(Sums<T>&, std::size_t back, std::uint64_t p, entry(j));
//     that window's sums taken afresh from its p entries (entry(j) -> the
//     series' values as std::array<T, series>, j = 0 the oldest), as the
//     one-series step takes them: over double, and over Lanes<2> for a pair
//     of lanes whose windows are summed afresh at every bar;
// enter and move (the sums moved, then lines_of them) are the one-series
// step's templates, so every lane rounds as that step; each ring goes back in
// the one-series layout, its phase moved on by the run.
//
// Each window of each lane watches the magnitudes of the entries its sums
// take in (window_watch.hpp), and where a window's sums are to be taken
// afresh it takes them from the entries that window keeps (`afresh`), as the
// one-series step takes them: over option sets a block's entries are written
// first, then lane_walk::watched moves the sums over them; over assets the
// windows watch the lanes' prices as the one-series call does (`watched`).
template <class W>
using Backs = std::array<std::uint64_t, W::backs>;  // ascending; the last is the ring's capacity

// What `afresh` is handed, for the check of a description.
template <class W>
struct EntryOf {
  std::array<double, W::series> operator()(std::uint64_t) const;
};

template <class W>
concept Described = requires(typename W::State& s, const typename W::State& c,
                             typename W::template Sums<double>& sums,
                             const std::array<double, W::series>& e, const std::array<numeric::Quad, W::series>& q) {
  { W::full(c, std::uint64_t{}) } -> std::same_as<bool>;
  { W::slot(c, std::uint64_t{}) } -> std::same_as<std::array<double, W::series>>;
  { W::sums(c) } -> std::same_as<typename W::template Sums<double>>;
  { W::prev(c) } -> std::same_as<typename W::template Prev<double>>;
  W::watched(c, std::array<const double*, W::inputs>{});
  { W::template magnitude<double>(e) } -> std::same_as<double>;
  { W::template magnitude<numeric::Quad>(q) } -> std::same_as<numeric::Quad>;
  { W::watch(s, std::size_t{}) } -> std::same_as<window_watch::Watch&>;
  W::afresh(sums, std::size_t{}, std::uint64_t{}, EntryOf<W>{});
  { W::lines_of(sums, e) } -> std::same_as<std::array<double, W::lines>>;
};

namespace detail {

template <class W>
void check_ring(const typename W::State& s, std::uint64_t capacity) {
  ORVIK_ASSERT(W::full(s, capacity), "window lane whose ring is not its full longest window");
}

// A lane's ring after a run of `run` bars, in the one-series layout (its
// phase moved on by the run): entry(k), the k-th oldest of its window's
// entries, as std::array<double, series>.
template <class W, class Entry>
void put_ring(typename W::State& s, std::size_t run, Entry&& entry) {
  auto& ring = W::ring(s);
  const std::uint64_t p = ring.capacity;
  ring.move_on(run);
  std::uint64_t slot = ring.index;
  for (std::uint64_t k = 0; k < p; ++k) {
    W::put(s, slot, entry(k));
    if (++slot == p) slot = 0;
  }
}

// The lanes' record for lane_walk::watched: a lane's sums, with its windows
// and their watches outside its fields.
template <std::size_t B>
struct WatchesOf {
  std::array<window_watch::Watch, B> watches{};
  window_watch::Watch& of(std::size_t k) { return watches[k]; }
};
template <>
struct WatchesOf<1> {  // lane_walk::watched's record of one window
  window_watch::Watch watch{};
  window_watch::Watch& of(std::size_t) { return watch; }
};

template <class W>
struct OptionLane {
  template <class T>
  struct Record : W::template Sums<T>, WatchesOf<W::backs> {
    Backs<W> backs{};
  };
};

// lane_walk::watched's description of the lanes: taps 0 .. series - 1 are
// the entries entering (a history, which reaches back a whole window before
// any bar of a block), then those leaving each window; every window of a
// lane watches the entries' magnitudes, which lanes reading one history
// read once.
template <class W>
struct OptionWatch {
  static constexpr std::size_t windows = W::backs;
  static constexpr std::size_t H = W::series, Taps = H * (W::backs + 1);
  static constexpr std::array<std::size_t, H> reads = [] {
    std::array<std::size_t, H> r{};
    for (std::size_t i = 0; i < H; ++i) r[i] = i;
    return r;
  }();
  using R = typename OptionLane<W>::template Record<double>;
  static constexpr bool refresh_is_whole = true;  // a step moves the windows' sums alone
  static constexpr bool one_magnitude = true;     // every window takes in the entries
  // A block's entries are written just before its walk, a chunk a block.
  static constexpr bool decided_ahead = true;

  template <class T>
  [[gnu::always_inline]] static T magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t, std::size_t) {
    std::array<T, H> e;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < H; ++i) {
      if constexpr (std::is_same_v<T, double>) e[i] = at[i][t];
      else e[i] = T::load(at[i] + t);
    }
    return W::template magnitude<T>(e);
  }
  // One window (W::backs = 1): lane_walk::watched asks without its index.
  template <class T>
  [[gnu::always_inline]] static T magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t) {
    return magnitude<T>(at, t, 0);
  }
  static std::uint64_t span(const R& r) { return r.backs[0]; }
  template <class Rec, class At, class Like>
  [[gnu::always_inline]] static auto refresh(Rec& after, const Rec& before, const At& at, const Like& like) {
    return refresh(after, before, at, 1u, like);
  }

  static std::uint64_t span(const R& r, std::size_t k) { return r.backs[k]; }
  // The windows in `fresh` taken afresh from their entries after the bar,
  // of one lane (taps pointers) or of a pair (lane_walk::PairTap), lane by
  // lane; the windows' lengths from the lane's own record (`like`), which
  // a pair's record does not carry.
  template <class Rec, class At, class Like>
  [[gnu::always_inline]] static auto refresh(Rec& after, const Rec&, const At& at, unsigned fresh, const Like& like) {
    using T = std::remove_cvref_t<decltype(at[0][0])>;
    // Unrolled: a record's window indexed by a loop variable lives in memory.
#pragma GCC unroll 8
    for (std::size_t k = 0; k < W::backs; ++k) {
      if (((fresh >> k) & 1u) == 0) continue;
      // A short window's span a constant, its sum unrolled; the entries
      // gathered series by series in registers (a loop over the series kept
      // them in memory, each stored and loaded again).
      window_watch::by_span(like.backs[k], [&](const auto p) __attribute__((always_inline)) {
        const auto first = 1 - static_cast<std::ptrdiff_t>(p);
        W::afresh(after, k, p, [&](std::uint64_t j) {
          std::array<T, H> e;
#pragma GCC unroll 8
          for (std::size_t i = 0; i < H; ++i) e[i] = at[i][first + static_cast<std::ptrdiff_t>(j)];
          return e;
        });
      });
    }
    std::array<T, H> e;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < H; ++i) e[i] = at[i][0];
    return W::lines_of(after, e);
  }
};

}  // namespace detail

namespace detail {

// A lane's bar: taps 0 .. H - 1 the entering values, then each window's
// leaving ones.
template <class W>
inline constexpr auto lane_step = [](auto& s, const auto& x) {
  constexpr std::size_t H = W::series, B = W::backs;
  using T = std::remove_cvref_t<decltype(x[0])>;
  std::array<T, H> e;
  std::array<std::array<T, H>, B> leaving;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < H; ++i) {
    e[i] = x[i];
    for (std::size_t k = 0; k < B; ++k) leaving[k][i] = x[H * (k + 1) + i];
  }
  W::move(s, e, leaving);
  return W::lines_of(s, e);
};

// Bars [from, from + n) of K lanes whose entries of the block stand at
// entries[j] (series i at entries[j][i], the window before them in front):
// each lane's sums moved by its own windows' leaving entries, watched as
// OW describes the lanes to lane_walk::watched.
template <class W, std::size_t K, class OW = OptionWatch<W>>
void walk_block(const std::array<std::array<double*, W::series>, K>& entries, const std::array<Backs<W>, K>& backs,
                const lane_walk::LineList<K, W::lines>& all_lines,
                std::array<typename OptionLane<W>::template Record<double>*, K>& records, std::size_t from,
                std::size_t n) {
  constexpr std::size_t H = W::series, B = W::backs;
  // Taps: the entering values, then those leaving each window.
  lane_walk::TapList<K, H*(B + 1)> taps;
  lane_walk::LineList<K, W::lines> lines;
  for (std::size_t j = 0; j < K; ++j) {
    for (std::size_t i = 0; i < H; ++i) {
      taps[j][i] = entries[j][i];
      for (std::size_t k = 0; k < B; ++k) taps[j][H * (k + 1) + i] = entries[j][i] - backs[j][k];
    }
    for (std::size_t k = 0; k < W::lines; ++k) lines[j][k] = all_lines[j][k] ? all_lines[j][k] + from : nullptr;
  }
  lane_walk::watched<OW, K, OptionLane<W>::template Record>(
      taps, lines, std::span<typename OptionLane<W>::template Record<double>* const, K>(records), n,
      lane_step<W>);
}

// Bars [from, from + n) of a lane's entries into its history's block, from
// its inputs and previous bar.
template <class W>
void enter_block(History<double, W::series>& h, typename W::template Prev<double>& prev,
                 const std::array<const double*, W::inputs>& in, std::size_t from, std::size_t n) {
  std::array<double*, W::series> at;
  for (std::size_t i = 0; i < W::series; ++i) at[i] = h.block_of(i);
  for (std::size_t t = 0; t < n; ++t) {
    std::array<double, W::inputs> bar;
    for (std::size_t k = 0; k < W::inputs; ++k) bar[k] = in[k][from + t];
    const std::array<double, W::series> e = W::enter(prev, bar);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < W::series; ++i) at[i][t] = e[i];
  }
}

// Lane j's record for the walk: its sums, windows and watches.
template <class W>
typename OptionLane<W>::template Record<double> record_of(typename W::State& s, const Backs<W>& backs) {
  typename OptionLane<W>::template Record<double> r;
  static_cast<typename W::template Sums<double>&>(r) = W::sums(s);
  r.backs = backs;
  for (std::size_t k = 0; k < W::backs; ++k) r.of(k) = W::watch(s, k);
  return r;
}

// A history of a lane's ring, oldest first.
template <class W>
History<double, W::series> history_of(const typename W::State& s, std::uint64_t cap, std::size_t run) {
  History<double, W::series> h(cap, run);
  for (std::uint64_t k = 0; k < cap; ++k) {
    const auto x = W::slot(s, ring_buffer::buffer::slot_after(W::ring(s).index, k, cap));
    for (std::size_t i = 0; i < W::series; ++i) h.series[i][k] = x[i];
  }
  return h;
}

}  // namespace detail

namespace detail {

// Whether a pass of G lanes makes two bars' lines at once: W gives
//   static std::array<numeric::Quad, lines> two_bar_lines(const Sums<numeric::Quad>&,
//                                                         const std::array<numeric::Quad, series>& entering);
// lines_of over a pair's sums after two bars side by side (lanes 0 and 1 of
// bar t, then of bar t + 1), each line's values rounded as lines_of rounds
// them: a step whose lines divide takes half the divider's turns so, where
// a vector holds four values.
template <class W, std::size_t G>
concept TwoBarLines = G == 2 && requires(const typename W::template Sums<numeric::Quad>& s,
                                         const std::array<numeric::Quad, W::series>& e) {
  { W::two_bar_lines(s, e) } -> std::same_as<std::array<numeric::Quad, W::lines>>;
};

// A pair's record after bar t and after bar t + 1 as one over Quad (each
// field the first's two lanes, then the second's).
template <template <class> class R>
[[gnu::always_inline]] inline R<numeric::Quad> side_by_side(R<Lanes<2>> a, R<Lanes<2>> b) {
  R<numeric::Quad> q;
  auto to = q.fields();
  const auto x = a.fields(), y = b.fields();
  [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
    ((std::get<I>(to) = numeric::quad_of(std::get<I>(x), std::get<I>(y))), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(to)>>{});
  return q;
}
template <std::size_t H>
[[gnu::always_inline]] inline std::array<numeric::Quad, H> side_by_side(const std::array<Lanes<2>, H>& a,
                                                                         const std::array<Lanes<2>, H>& b) {
  std::array<numeric::Quad, H> q;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < H; ++i) q[i] = numeric::quad_of(a[i], b[i]);
  return q;
}

// What a pass of G asset lanes carries from bar to bar, by value.
template <class W, std::size_t G>
struct PassCarried {
  typename W::template Sums<Lanes<G>> sums;
  typename W::template Prev<Lanes<G>> prev;
};

// One pass of G lanes (a pair, or a lone lane) over the whole run: the
// lanes' rings gathered oldest first into one ring of lane vectors with one
// position, each bar stepped as the one-series step steps its own (the
// entering values from the bar and the one before, the sums moved by those
// leaving each window, the lines), the ring scattered back in each lane's
// own phase. The pass's ring keys each bar's entries by the bar, and holds
// a chunk more than the window: a chunk run again writes what its first run
// wrote, and reads none its first run overwrote. So the loop runs each
// chunk before the decision (Order::after), finding the scale of what it
// takes in as it goes; decided ahead, the decision read the lanes' prices
// cold before the loop read them again. Each window of each lane takes its
// sums afresh where the one-series call's does (its decisions as
// lane_walk::own_loop takes them, the windows of lane j at j * backs + k,
// each watching its bars' prices as the one-series call does, W::watched),
// from its entries oldest first as the one-series step.
// The slots of a pass's ring of each series over windows whose longest
// holds `cap` values: bar i's entries (i from −cap on) at slot i & (slots −
// 1), so that a chunk the decision runs again (at most Chunks::kChunk bars)
// finds the bars before it where its first run found them, that run having
// written over none it reads.
inline std::size_t pass_slots(std::uint64_t cap) {
  return std::bit_ceil(static_cast<std::size_t>(cap) + window_watch::Chunks::kChunk);
}

// The windows each bar of a pass takes afresh (bit j * backs + k lane j's
// window k): `same` at every bar, or a chunk's bar by bar as its events name
// them (`by_bar`, bar t's at by_bar[t − from]), so that the chunk's bars go
// through the rule in one loop: on sparse series an event every few bars,
// each a call of a stretch and one of its fresh bar, cost the pass more in
// calls than in bars.
// A chunk's events fewer than one in this many bars go a stretch at a time.
inline constexpr std::size_t kFewEvents = 32;

struct BarMasks {
  const std::uint8_t* by_bar = nullptr;
  std::size_t from = 0;
  unsigned same = 0;
  [[gnu::always_inline]] unsigned at(std::size_t t) const { return by_bar != nullptr ? by_bar[t - from] : same; }

  // A chunk's, into `room`, as window_watch::through_events steps them:
  // from each event's bar on the windows summed afresh at every bar its
  // `every`, and at the bar those and the ones it takes afresh.
  static BarMasks of(const window_watch::Chunk& c, std::span<const window_watch::Event> events,
                     std::array<std::uint8_t, window_watch::Chunks::kChunk>& room) {
    static_assert(window_watch::Chunks::kMost <= 8);
    std::uint8_t* const m = room.data();
    unsigned every = c.every;
    std::size_t t = 0;
    for (const window_watch::Event& ev : events) {
      const std::size_t at = ev.bar - c.from;
      std::fill(m + t, m + at, static_cast<std::uint8_t>(every));
      every = ev.every;
      t = at;
      if (ev.fresh != 0) m[t++] = static_cast<std::uint8_t>(every | ev.fresh);
    }
    std::fill(m + t, m + (c.to - c.from), static_cast<std::uint8_t>(every));
    return {m, c.from, 0};
  }
};

// A pass's sums after bar `now` where the windows in `fresh` (bit j *
// backs + k lane j's window k) are some lanes' only: each lane's bars go
// through the rule where its own values say (on bars without a trade every
// few dozen bars, seldom at the other lane's), and a lane that took in a
// NaN no longer sums a short window afresh. Each such window over the pair
// as a window every lane takes afresh is, each lane keeping its own sums
// where it does not take it: each lane adds its own values as it would
// alone. The lanes' sums taken apart to memory and back lane by lane cost
// the pass's bars on such series a fifth of their time. The window's
// entries from the pass's ring (`at`, bar i's at slot i & mask), the
// bar's own there too. Out of line, one copy for all of a pass's loops.
template <class W, std::size_t G>
[[gnu::noinline]] typename W::template Sums<Lanes<G>> some_afresh(typename W::template Sums<Lanes<G>> sums,
                                                                  unsigned fresh, const Backs<W>& backs,
                                                                  const std::array<Lanes<G>*, W::series>& at,
                                                                  std::size_t mask, std::ptrdiff_t now) {
  constexpr std::size_t H = W::series;
  window_watch::each_index<W::backs>([&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
    unsigned lanes = 0;
    for (std::size_t j = 0; j < G; ++j) lanes |= ((fresh >> (j * W::backs + K)) & 1u) << j;
    if (lanes == 0) return;
    typename W::template Sums<Lanes<G>> f = sums;
    const std::uint64_t p = backs[K];
    W::afresh(f, K, p, [&](std::uint64_t m) {
      const std::size_t slot =
          static_cast<std::size_t>(now + 1 - static_cast<std::ptrdiff_t>(p) + static_cast<std::ptrdiff_t>(m)) & mask;
      std::array<Lanes<G>, H> v;
      for (std::size_t h = 0; h < H; ++h) v[h].p[0] = at[h][slot].p[0];
      return v;
    });
    numeric::Mask<G> taken;
    for (std::size_t i = 0; i < numeric::Mask<G>::P; ++i)
      taken.p[i] = numeric::v2m{-static_cast<std::int64_t>((lanes >> (2 * i)) & 1u),
                                -static_cast<std::int64_t>((lanes >> (2 * i + 1)) & 1u)};
    // Every field, window K's the only ones f changed.
    auto to = sums.fields();
    const auto from = f.fields();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((std::get<I>(to) = numeric::select(taken, std::get<I>(from), std::get<I>(to))), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(to)>>{});
  });
  return sums;
}

template <class W, std::size_t G>
void asset_pass(const std::array<const double*, W::inputs>* in, const std::array<double*, W::lines>* lines,
                typename W::State* const* states, const Backs<W>& backs, std::size_t run, Lanes<G>* room) {
  constexpr std::size_t H = W::series, B = W::backs, N = G * B;
  static_assert(N <= window_watch::Chunks::kMost);
  const std::uint64_t cap = backs[B - 1];
  const std::size_t slots = pass_slots(cap);
  const std::size_t mask = slots - 1;
  const auto slot_of = [=](std::ptrdiff_t i) __attribute__((always_inline)) {
    return static_cast<std::size_t>(i) & mask;
  };
  // The rings in `room` (H * slots, not cleared: every slot a bar reads is
  // written first, the bars before the run's here).
  std::array<Lanes<G>*, H> ring;
  for (std::size_t i = 0; i < H; ++i) ring[i] = room + i * slots;
  for (std::uint64_t k = 0; k < cap; ++k) {
    const auto a = W::slot(*states[0], ring_buffer::buffer::slot_after(W::ring(*states[0]).index, k, cap));
    const auto b = W::slot(*states[G - 1], ring_buffer::buffer::slot_after(W::ring(*states[G - 1]).index, k, cap));
    const std::size_t at = slot_of(static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(cap));
    for (std::size_t i = 0; i < H; ++i) ring[i][at].p[0] = numeric::v2d{a[i], b[i]};
  }
  // Each lane's sums and previous bar apart, as doubles, and side by side.
  using Sums = typename W::template Sums<double>;
  using Prev = typename W::template Prev<double>;
  using Entry = std::array<Lanes<G>, H>;
  std::array<Sums, G> sums;
  std::array<Prev, G> prevs;
  std::array<Sums*, G> sums_of;
  std::array<Prev*, G> prevs_of;
  for (std::size_t j = 0; j < G; ++j) {
    sums[j] = W::sums(*states[j]);
    prevs[j] = W::prev(*states[j]);
    sums_of[j] = &sums[j];
    prevs_of[j] = &prevs[j];
  }
  PassCarried<W, G> c{lane_walk::gather<G, W::template Sums>(sums_of.data()),
                      lane_walk::gather<G, W::template Prev>(prevs_of.data())};

  std::array<std::array<const double*, G>, W::inputs> bars;
  std::array<std::array<double*, G>, W::lines> cells;
  std::array<bool, W::lines> emit;
  for (std::size_t k = 0; k < W::inputs; ++k)
    for (std::size_t j = 0; j < G; ++j) bars[k][j] = in[j][k];
  for (std::size_t l = 0; l < W::lines; ++l) {
    emit[l] = lines[0][l] != nullptr;
    for (std::size_t j = 0; j < G; ++j) {
      ORVIK_ASSERT((lines[j][l] != nullptr) == emit[l], "window lanes of one pass that ask for different lines");
      cells[l][j] = lines[j][l];
    }
  }
  std::array<Lanes<G>*, H> at;
  for (std::size_t i = 0; i < H; ++i) at[i] = ring[i];
  // f(h) for each series h as a constant, one pair of lanes a Lanes<G>: an
  // entry indexed by a loop's variable, or copied as a whole, stays in
  // memory, each bar's stored to the stack and read back.
  static_assert(Lanes<G>::P == 1);
  const auto series_each = [](auto&& f) __attribute__((always_inline)) {
    [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
      (f(std::integral_constant<std::size_t, I>{}), ...);
    }(std::make_index_sequence<H>{});
  };

  const auto put = [=](const std::array<Lanes<G>, W::lines>& x, std::size_t t) __attribute__((always_inline)) {
#pragma GCC unroll 4
    for (std::size_t l = 0; l < W::lines; ++l)
      if (emit[l])
        for (std::size_t j = 0; j < G; ++j) cells[l][j][t] = x[l].p[0][j];
  };
  // Bars t and t + 1's lines, a Quad each (two_bar_lines): each lane's two
  // cells of a line in one store.
  const auto put_two = [=](const std::array<numeric::Quad, W::lines>& x, std::size_t t) __attribute__((always_inline)) {
#pragma GCC unroll 4
    for (std::size_t l = 0; l < W::lines; ++l)
      if (emit[l]) {
        const std::array<numeric::v2d, 2> bars = lane_walk::detail::halves(x[l]);
        Lanes<2> lane0, lane1;
        lane_walk::transpose(bars[0], bars[1], lane0.p[0], lane1.p[0]);
        lane0.store(cells[l][0] + t);
        lane1.store(cells[l][G - 1] + t);
      }
  };
  const auto bar_at = [=](std::ptrdiff_t t) __attribute__((always_inline)) {
    std::array<Lanes<G>, W::inputs> bar;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < W::inputs; ++k) bar[k].p[0] = numeric::v2d{bars[k][0][t], bars[k][G - 1][t]};
    return bar;
  };
  // Bar i's entries, written by the bar (or before the run).
  const auto entry = [=](std::ptrdiff_t i) __attribute__((always_inline)) {
    Entry e;
    series_each([&](const auto h) __attribute__((always_inline)) { e[h].p[0] = at[h][slot_of(i)].p[0]; });
    return e;
  };
  // From bar t on, until `room` bars later, the ring's slot of each bar's
  // entries (`in`) and of those leaving window k (`out[k]`) is the bar plus
  // a constant offset: in such a run the loop's reads and writes of the
  // ring take no wrap-around, as one position would give them all.
  struct Offsets {
    std::ptrdiff_t in;
    std::array<std::ptrdiff_t, B> out;
    std::size_t room;
  };
  const auto offsets_at = [=](std::size_t t) __attribute__((always_inline)) {
    const std::ptrdiff_t now = static_cast<std::ptrdiff_t>(t);
    Offsets o{static_cast<std::ptrdiff_t>(slot_of(now)) - now, {}, slots - slot_of(now)};
    for (std::size_t k = 0; k < B; ++k) {
      const std::size_t from = slot_of(now - static_cast<std::ptrdiff_t>(backs[k]));
      o.out[k] = static_cast<std::ptrdiff_t>(from) - now;
      o.room = std::min(o.room, slots - from);
    }
    return o;
  };
  // Bar t's entries into the ring, its slots at the offsets `o`; their
  // magnitudes into `scaling`, where given.
  const auto enter_at = [=](typename W::template Prev<Lanes<G>>& prev, std::size_t t, const Offsets& o,
                            window_watch::PairScaling* scaling) __attribute__((always_inline)) {
    const std::ptrdiff_t now = static_cast<std::ptrdiff_t>(t);
    const Entry e = W::enter(prev, bar_at(now));
    if (scaling != nullptr) scaling->add(W::template magnitude<Lanes<G>>(e).p[0]);
    series_each([&](const auto h) __attribute__((always_inline)) { at[h][now + o.in].p[0] = e[h].p[0]; });
  };
  // Bar t, its entries in the ring (enter_at), its slots at the offsets
  // `o`; the windows in `fresh` of each lane taken afresh after it, the
  // spans of the shortest windows `known` (backs[0], backs[1], ..., each a
  // constant, where a stretch's loop knows them; the others' backs[k]).
  // Returns the bar's entries, for its lines, which come from the sums as
  // they stand after any taken afresh.
  const auto step = [=](PassCarried<W, G>& x, std::size_t t, const Offsets& o, unsigned fresh,
                        const auto... known) __attribute__((always_inline)) {
    const std::ptrdiff_t now = static_cast<std::ptrdiff_t>(t);
    Entry e;
    std::array<Entry, B> leaving;
    series_each([&](const auto h) __attribute__((always_inline)) {
      e[h].p[0] = at[h][now + o.in].p[0];
#pragma GCC unroll 8
      for (std::size_t k = 0; k < B; ++k) leaving[k][h].p[0] = at[h][now + o.out[k]].p[0];
    });
    W::move(x.sums, e, leaving);
    // The entries of a window of span p taken afresh after bar t, oldest
    // first: the bar's own the newest, chosen series by series (the whole
    // entry chosen went to the stack at every bar).
    const auto kept = [&](const auto p) __attribute__((always_inline)) {
      return [&, p](std::uint64_t m) __attribute__((always_inline)) {
        const std::size_t at_slot = slot_of(now + 1 - static_cast<std::ptrdiff_t>(p) + static_cast<std::ptrdiff_t>(m));
        Entry v;
        series_each([&](const auto h) __attribute__((always_inline)) {
          v[h].p[0] = m + 1 == p ? e[h].p[0] : at[h][at_slot].p[0];
        });
        return v;
      };
    };
    // A window every lane takes afresh, over the pair at once (each lane
    // adds its own values in the one-series order), by its constant index:
    // a short window does so at every bar, and its sums scattered to the
    // lanes' records and gathered back, or written through an index the
    // compiler does not know, went through the stack, each bar's next
    // vector load of the sums waiting on the scalar stores.
    const auto together = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) __attribute__((always_inline)) {
      constexpr unsigned every_lane = [] {
        unsigned m = 0;
        for (std::size_t j = 0; j < G; ++j) m |= 1u << (j * W::backs + K);
        return m;
      }();
      if ((fresh & every_lane) != every_lane) return;
      fresh &= ~every_lane;
      const auto take = [&](const auto p) __attribute__((always_inline)) { W::afresh(x.sums, K, p, kept(p)); };
      if constexpr (K < sizeof...(known)) take(std::get<K>(std::tuple{known...}));
      else window_watch::by_span(backs[K], take);
    };
    if (fresh != 0) window_watch::each_index<B>(together);
    // The windows only some lanes take afresh.
    if (fresh != 0) [[unlikely]] x.sums = some_afresh<W, G>(x.sums, fresh, backs, at, mask, now);
    return e;
  };
  // The next chunk's bars asked for while this chunk's bars step two at a
  // time (TwoBarLines), a line of each series every eight bars: the loop
  // that enters them reads little else, and over a long run it waited on
  // memory, where the steps had left it idle (ultosc's assets 0.96 of their
  // time at 250,000 bars; vortex's, whose bars step alone, gained nothing).
  const auto fetch_next = [=](std::size_t t) __attribute__((always_inline)) {
    if ((t & 6) != 0) return;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < W::inputs; ++k)
      for (std::size_t j = 0; j < G; ++j) __builtin_prefetch(bars[k][j] + t + window_watch::Chunks::kChunk, 0, 2);
  };
  // Bars [from, to), each taking the windows `fresh` names afresh (a mask
  // for every bar, or BarMasks); the scale of what they took in into
  // `seen`, where given, every window of lane j that lane's.
  const auto bars_of = [=]<class Fresh, class... Seen>(PassCarried<W, G> x, std::size_t from, std::size_t to,
                                                       const Fresh fresh, std::tuple<Seen&...> seen,
                                                       const auto... known) __attribute__((always_inline)) {
    const auto fresh_at = [fresh](std::size_t t) __attribute__((always_inline)) {
      if constexpr (std::is_same_v<Fresh, BarMasks>) return fresh.at(t);
      else return fresh;
    };
    [[maybe_unused]] window_watch::PairScaling scaling;
    window_watch::PairScaling* const finds = sizeof...(Seen) != 0 ? &scaling : nullptr;
    // The bars' entries first, then their walk: each loop the shorter, a
    // bar's division waits with fewer of the pressures' operations beside
    // it. At most a chunk's bars at once, so that their entries overwrite
    // none of the bars before them that their windows read.
    for (std::size_t t = from; t < to;) {
      const Offsets o = offsets_at(t);
      const std::size_t end = std::min({to, t + o.room, t + window_watch::Chunks::kChunk});
      for (std::size_t u = t; u < end; ++u) enter_at(x.prev, u, o, finds);
      if constexpr (TwoBarLines<W, G>) {
        for (; t + 2 <= end; t += 2) {
          fetch_next(t);
          const Entry first = step(x, t, o, fresh_at(t), known...);
          const typename W::template Sums<Lanes<G>> after_first = x.sums;
          const Entry second = step(x, t + 1, o, fresh_at(t + 1), known...);
          put_two(W::two_bar_lines(side_by_side<W::template Sums>(after_first, x.sums), side_by_side(first, second)),
                  t);
        }
      }
      for (; t < end; ++t) {
        const Entry e = step(x, t, o, fresh_at(t), known...);
        put(W::lines_of(x.sums, e), t);
      }
    }
    if constexpr (sizeof...(Seen) != 0)
      for (std::size_t j = 0; j < G; ++j)
        for (std::size_t k = 0; k < B; ++k) std::get<0>(seen).set(j * B + k, scaling.half(j));
    return x;
  };
  const auto plain = [=]<class... Seen>(PassCarried<W, G> x, std::size_t from, std::size_t to, Seen&... seen) {
    return bars_of(x, from, to, 0u, std::tuple<Seen&...>{seen...});
  };
  // Bars [from, to) of a chunk's first run, each taking the windows in
  // `fresh` afresh, their scale into *seen. Where those are the shortest M
  // windows of every lane (windows of three or fewer values, at every bar;
  // the spans ascend), the loop knows the mask and those windows' spans
  // where it is compiled: its bars then test nothing of the mask, and each
  // such window's fresh sums are straight-line code (a span chosen at every
  // bar keeps the sums in memory across the choice).
  const auto careful = [=](PassCarried<W, G> x, std::size_t from, std::size_t to, unsigned fresh,
                           window_watch::Seen* seen) {
    const std::tuple<window_watch::Seen&> found{*seen};
    bool done = false;
    const auto known = [&]<std::size_t M>(std::integral_constant<std::size_t, M>) __attribute__((always_inline)) {
      constexpr unsigned shortest = [] {
        unsigned m = 0;
        for (std::size_t j = 0; j < G; ++j)
          for (std::size_t k = 0; k < M; ++k) m |= 1u << (j * W::backs + k);
        return m;
      }();
      if (done || fresh != shortest || backs[M - 1] > window_watch::kShort) return;
      // The M spans as constants, each at least the one before it: no more
      // than ten loops for three windows.
      const auto spans = [&]<class... Known>(auto& self, Known... k) __attribute__((always_inline)) {
        if constexpr (sizeof...(Known) == M) {
          done = true;
          x = bars_of(x, from, to, shortest, found, k...);
        } else {
          window_watch::by_span(backs[sizeof...(Known)], [&](const auto p) __attribute__((always_inline)) {
            if constexpr (!std::is_integral_v<decltype(p)>)
              if constexpr (((Known::value <= decltype(p)::value) && ...)) self(self, k..., p);
          });
        }
      };
      spans(spans);
    };
    // Only the first run of a chunk, which finds its scale: the chunks run
    // again through their events are few, and the spans' loops compiled for
    // them too grew the library by half as much again.
    window_watch::each_index<B>([&](auto m) __attribute__((always_inline)) {
      known(std::integral_constant<std::size_t, decltype(m)::value + 1>{});
    });
    if (!done) x = bars_of(x, from, to, fresh, found);
    return x;
  };
  // Bars [from, to) run again, or decided before the loop ran them: each
  // bar's windows afresh as `fresh` names them, in one loop (and one copy
  // of it compiled) for a stretch, a lone fresh bar and a chunk through its
  // events alike.
  const auto masked = [=](PassCarried<W, G> x, std::size_t from, std::size_t to, BarMasks fresh) {
    return bars_of(x, from, to, fresh, std::tuple<>{});
  };
  // What each lane's windows read, as the one-series call's (the rings,
  // untouched until the scatter, hold the bars before the run): one object
  // for a lane's windows, whose magnitudes the decision then finds once.
  // The decisions as lane_walk::own_loop takes them (Order::after), but a
  // chunk run again through its events in one call (BarMasks).
  {
    namespace ww = window_watch;
    using C = PassCarried<W, G>;
    const auto read = [states, in](std::size_t j) { return W::watched(*states[j], in[j]); };
    const auto watch = [states](std::size_t j, std::size_t k) -> ww::Watch& { return W::watch(*states[j], k); };
    const auto span = [&backs](std::size_t, std::size_t k) { return backs[k]; };
    using D = lane_walk::OwnDecisions<decltype(read), G, B>;
    static_assert(lane_walk::detail::LaneDecisions<D, G, B>);
    D decisions(read, watch, span, run, false);
    struct Loop {
      decltype(plain) p;
      decltype(careful) k;
      decltype(masked) m;
      C operator()(C x, std::size_t from, std::size_t to) const { return ww::detail::plain_stretch(p, x, from, to); }
      C operator()(C x, std::size_t from, std::size_t to, ww::Seen& seen) const {
        return ww::detail::plain_stretch(p, x, from, to, seen);
      }
      // A chunk of events every few bars in one call; one of a few events
      // a stretch at a time between them, each as a first run runs it, the
      // spans known (in one call, a span chosen at every bar, notrade1's
      // assets took a quarter more).
      C operator()(C x, const ww::Chunk& ch, std::span<const ww::Event> events) const {
        if (events.size() * kFewEvents < ch.to - ch.from) {
          const auto slide = [&](C y, std::size_t from, std::size_t to) {
            return ww::detail::plain_stretch(p, y, from, to);
          };
          const auto every = [&](C y, std::size_t from, std::size_t to, unsigned mask) {
            ww::Seen unread;
            return lane_walk::detail::out_of_line(k, y, from, to, mask, &unread);
          };
          const auto fresh = [&](C y, std::size_t t, unsigned mask) {
            return lane_walk::detail::out_of_line(m, y, t, t + 1, BarMasks{nullptr, 0, mask});
          };
          return ww::events_from(x, ch.from, ch, events, slide, every, fresh);
        }
        std::array<std::uint8_t, ww::Chunks::kChunk> room;
        return lane_walk::detail::out_of_line(m, x, ch.from, ch.to, BarMasks::of(ch, events, room));
      }
    };
    c = ww::drive(
        decisions.chunks, c, Loop{plain, careful, masked},
        // A stretch decided before the loop ran it runs as a first run's,
        // the spans known where its loop is compiled, its scale left unread:
        // through `masked`, a span chosen at every bar, such stretches after
        // a chunk that did not settle cost a quarter more.
        [&]<class... Found>(C x, std::size_t from, std::size_t to, unsigned every, Found&... seen) {
          ww::Seen unread;
          ww::Seen* into = &unread;
          ((into = &seen), ...);
          return lane_walk::detail::out_of_line(careful, x, from, to, every, into);
        },
        [&](C x, std::size_t t, unsigned fresh) {
          return lane_walk::detail::out_of_line(masked, x, t, t + 1, BarMasks{nullptr, 0, fresh});
        });
    for (std::size_t i = 0; i < N; ++i) W::watch(*states[i / B], i % B) = decisions.chunks.watch(i);
  }

  // Scatter: each ring's entries after the run are the run's last `cap`
  // bars' (where the run is shorter, the rings' newest before them).
  lane_walk::scatter<G, W::template Sums>(c.sums, sums_of.data());
  lane_walk::scatter<G, W::template Prev>(c.prev, prevs_of.data());
  for (std::size_t j = 0; j < G; ++j) {
    typename W::State& s = *states[j];
    W::set_sums(s, sums[j]);
    W::set_prev(s, prevs[j]);
    put_ring<W>(s, run, [&](std::uint64_t k) {
      const Entry v = entry(static_cast<std::ptrdiff_t>(run) - static_cast<std::ptrdiff_t>(cap) +
                            static_cast<std::ptrdiff_t>(k));
      std::array<double, H> e;
      for (std::size_t i = 0; i < H; ++i) e[i] = v[i].p[0][j];
      return e;
    });
  }
}

}  // namespace detail

// K lanes of the same windows, a pair of lanes (or a lone lane) per pass
// over the whole run (detail::asset_pass).
template <class W, std::size_t K>
void assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
            road_train::LaneStates<typename W::State, K> states, const Backs<W>& backs) {
  static_assert(Described<W>, "a window walk's description lacks a hook or has one of another shape");
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  const std::uint64_t cap = backs[W::backs - 1];
  const auto taps = lane_walk::taps_of<K, W::inputs>(
      inputs, [](std::size_t, std::size_t i, road_train::InList in) { return in[i].data(); });
  const auto lines = lane_walk::lines_of<K, W::lines>(outputs);
  std::array<typename W::State*, K> all;
  for (std::size_t j = 0; j < K; ++j) {
    detail::check_ring<W>(*states[j], cap);
    all[j] = states[j];
  }
  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  // One room for every pass's rings, left as it comes: cleared, a run of
  // 2,000 bars spent 7 % of its time zeroing them.
  const std::unique_ptr<Lanes<G>[]> room(new Lanes<G>[W::series * detail::pass_slots(cap)]);
  for (std::size_t j = 0; j < K; j += G)
    detail::asset_pass<W, G>(&taps[j], &lines[j], &all[j], backs, run, room.get());
}

namespace detail {
// Lanes that share nothing within a block (options' `shared`).
struct NothingShared {
  struct Within {};
  template <class Records, class B>
  Within block(const Records&, const B&) const {
    return {};
  }
};
template <std::size_t>
using NothingSharedFor = NothingShared;
}  // namespace detail

// K lanes over the same bars (lane 0's windows), lane j of windows backs[j]:
// all stand at the same bar, so the group computes each bar's entering values
// once into one history as long as its longest window, and each lane moves
// its sums by its own windows' leaving values. OW describes the lanes to
// lane_walk::watched (an indicator's adds a loop of its own for a lane,
// `alone`); what its lanes share within a block is set up by
// shared.block(records, backs), held while the block is walked.
template <class W, std::size_t K, class OW = detail::OptionWatch<W>, class Shared = detail::NothingShared>
void options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<typename W::State, K> states, const std::array<Backs<W>, K>& backs,
             Shared&& shared = {}) {
  static_assert(Described<W>, "a window walk's description lacks a hook or has one of another shape");
  constexpr std::size_t H = W::series, B = W::backs;
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  std::size_t source = 0;
  for (std::size_t j = 0; j < K; ++j) {
    detail::check_ring<W>(*states[j], backs[j][B - 1]);
    if (backs[j][B - 1] > backs[source][B - 1]) source = j;
  }
  History<double, H> h = detail::history_of<W>(*states[source], backs[source][B - 1], run);
  typename W::template Prev<double> prev = W::prev(*states[source]);
  std::array<const double*, W::inputs> in;
  for (std::size_t k = 0; k < W::inputs; ++k) in[k] = inputs[0][k].data();

  using Record = typename detail::OptionLane<W>::template Record<double>;
  std::array<Record, K> records;
  std::array<Record*, K> record_ptrs;
  for (std::size_t j = 0; j < K; ++j) {
    records[j] = detail::record_of<W>(*states[j], backs[j]);
    record_ptrs[j] = &records[j];
  }
  const auto lines = lane_walk::lines_of<K, W::lines>(outputs);
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t n = std::min(h.block, run - from);
    detail::enter_block<W>(h, prev, in, from, n);
    std::array<std::array<double*, H>, K> entries;
    for (std::size_t j = 0; j < K; ++j)
      for (std::size_t i = 0; i < H; ++i) entries[j][i] = h.block_of(i);
    [[maybe_unused]] const auto within = shared.block(record_ptrs, backs);
    detail::walk_block<W, K, OW>(entries, backs, lines, record_ptrs, from, n);
    h.slide(n);
  }

  for (std::size_t j = 0; j < K; ++j) {
    W::set_sums(*states[j], records[j]);
    W::set_prev(*states[j], prev);
    for (std::size_t k = 0; k < B; ++k) W::watch(*states[j], k) = records[j].of(k);
    detail::put_ring<W>(*states[j], run, [&](std::uint64_t k) {
      const std::uint64_t p = backs[j][B - 1];
      std::array<double, H> e;
      for (std::size_t i = 0; i < H; ++i) e[i] = h.recent(i, p, k);
      return e;
    });
  }
}

// The drivers of the two forms: every lane of one set of windows (each
// pair on its own), or each lane under its own.
template <class W>
struct AssetDriver {
  static constexpr bool by_pairs = true;
  Backs<W> backs;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename W::State, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    assets<W, K>(in, out, states, backs);
  }
};

// The option form's lanes walked as OW describes them, sharing within a
// block what a Shared<K> sets up (options' `shared`).
template <class W, class OW = detail::OptionWatch<W>, template <std::size_t> class Shared = detail::NothingSharedFor>
struct OptionDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename W::State, K> states, road_train::LaneParams<Backs<W>, K> params) const {
    std::array<Backs<W>, K> backs;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(params[j] != nullptr, "window lane without its option set");
      backs[j] = *params[j];
    }
    options<W, K, OW>(in, out, states, backs, Shared<K>{});
  }
};

}  // namespace orvik::indicators::simd_indicators::window_history
