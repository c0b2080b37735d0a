#pragma once
// A window kept as a linear history instead of a ring, for lane kernels whose
// step moves running sums by the value entering and the values some bars
// back (ultosc, vortex). A ring read in time order fills the front; each
// block of bars is written after it, so the value p bars before entry t sits
// at t − p, with no wrapping and one position for every lane of a pass; after
// a block the newest `capacity` entries slide to the front. A block is at
// least as long as the window, so sliding costs at most one copy per bar.
//
// The entries are doubles (a history one lane group shares, in the option-set
// kernels) or lane vectors (one per pass of lanes, in the asset kernels).
#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/window_watch.hpp"
#include "ring_buffer/buffer.hpp"

namespace orvik::indicators::simd_indicators::window_history {

// The fewest bars of a block.
inline constexpr std::size_t kBlock = 1024;
// The bars the asset lanes walk before their trackers look at them, and that
// a lane takes again alone where one of its windows takes its sums afresh.
inline constexpr std::size_t kStretch = 64;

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

// Bars from .. from + n − 1 of a pass of G lanes: step(r, t, x) advances the
// pass's running record r by bar from + t, whose values of every input series
// are x (x[k] from in[k]), and returns the bar's value of every output line,
// stored where the line is not null. A pair takes two bars at a time, as
// lane_walk::walk does: one 16-byte load holds a lane's two bars and two
// shuffles make a pair per bar (and back for the stores), which halves the
// loads and stores of a step that is only a few operations per series. The
// record is passed by value and returned: held by reference it would live in
// memory, and every store into a history of lane vectors would force it to
// be reloaded. The loops over series are unrolled (left as loops they keep
// every bar's values in memory), and the loop is flattened, its step
// inlined into it, for the same reason.
template <std::size_t G, std::size_t I, std::size_t O, class R, class Step>
[[gnu::flatten]] inline R pass_bars(R r, const std::array<std::array<const double*, G>, I>& in,
                   const std::array<std::array<double*, G>, O>& out, std::size_t from, std::size_t n, Step&& step) {
  using T = Lanes<G>;
  std::array<bool, O> on;
  for (std::size_t k = 0; k < O; ++k) on[k] = out[k][0] != nullptr;
  std::size_t t = 0;
  if constexpr (G == 2) {
    for (; t + 2 <= n; t += 2) {
      const std::size_t i = from + t;
      std::array<T, I> now, next;
#pragma GCC unroll 8
      for (std::size_t k = 0; k < I; ++k) {
        lane_walk::transpose(Lanes<2>::load(in[k][0] + i).p[0], Lanes<2>::load(in[k][1] + i).p[0], now[k].p[0],
                             next[k].p[0]);
      }
      const std::array<T, O> first = step(r, t, now);
      const std::array<T, O> second = step(r, t + 1, next);
#pragma GCC unroll 8
      for (std::size_t k = 0; k < O; ++k) {
        if (!on[k]) continue;
        Lanes<2> lane0, lane1;
        lane_walk::transpose(first[k].p[0], second[k].p[0], lane0.p[0], lane1.p[0]);
        lane0.store(out[k][0] + i);
        lane1.store(out[k][1] + i);
      }
    }
  }
  for (; t < n; ++t) {
    const std::size_t i = from + t;
    std::array<T, I> x;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < I; ++k) x[k].p[0] = v2d{in[k][0][i], in[k][G - 1][i]};
    const std::array<T, O> v = step(r, t, x);
#pragma GCC unroll 8
    for (std::size_t k = 0; k < O; ++k)
      if (on[k])
        for (std::size_t g = 0; g < G; ++g) out[k][g][i] = v[k].p[0][g];
  }
  return r;
}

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
//   template <class T> static std::array<T, lines> move(Sums<T>&, const std::array<T, series>& entering,
//                                                       const std::array<std::array<T, series>, backs>& leaving);
//   template <class T> static std::array<T, lines> lines_of(const Sums<T>&, const std::array<T, series>& entering);
//   template <class T> static T magnitude(const std::array<T, series>& entry);  // what the watch sees (T double or Quad)
//   static window_watch::Watch& watch(State&, std::size_t back);            // that window's watch
//   static void afresh(Sums<double>&, std::size_t back, std::uint64_t p, entry(j));
//     that window's sums taken afresh from its p entries (entry(j) -> the
//     series' values, j = 0 the oldest), as the one-series step takes them;
// enter and move (the sums moved, then lines_of them) are the one-series
// step's templates, so every lane rounds as that step; each ring goes back in
// the one-series layout, its phase moved on by the run.
//
// Each window of each lane keeps a tracker (window_watch.hpp) over the
// magnitudes of the entries its sums take in. The walks test nothing: once a
// stretch of a block's entries is written, each lane's trackers go over them
// four at a time (detail::passes), and a lane whose window is to take its
// sums afresh somewhere in the stretch takes the stretch again alone
// (detail::again), from its sums and trackers before it, as the one-series
// step runs it.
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

// Lane g's ring from the history's newest entries, in the one-series layout.
template <class W, class E>
void put_ring(typename W::State& s, const History<E, W::series>& h, std::size_t run, std::size_t g) {
  auto& ring = W::ring(s);
  const std::uint64_t p = ring.capacity;
  ring.move_on(run);
  std::uint64_t slot = ring.index;
  for (std::uint64_t k = 0; k < p; ++k) {
    std::array<double, W::series> e;
    for (std::size_t i = 0; i < W::series; ++i) {
      if constexpr (std::is_same_v<E, double>) e[i] = h.recent(i, p, k);
      else e[i] = h.recent(i, p, k).p[0][g];
    }
    W::put(s, slot, e);
    if (++slot == p) slot = 0;
  }
}

template <class W, class T>
struct Running {
  typename W::template Sums<T> sums;
  typename W::template Prev<T> prev;
};

template <class W>
using Trackers = std::array<window_watch::Tracker, W::backs>;

// A lane's trackers, from its state's watches.
template <class W>
Trackers<W> start(typename W::State& s, const Backs<W>& backs) {
  Trackers<W> tr;
  for (std::size_t k = 0; k < W::backs; ++k) tr[k] = window_watch::Tracker::start(W::watch(s, k), backs[k]);
  return tr;
}

// Lane g's values of bars t .. t + 3 from a history of pairs (e at bar t),
// in bar order: two loads and two shuffles where four scalar loads would go
// through memory.
template <std::size_t G>
[[gnu::always_inline]] inline numeric::Quad lane_quad(const Lanes<G>* e, std::size_t g) {
  const v2d a = e[0].p[0], b = e[1].p[0], c = e[2].p[0], d = e[3].p[0];
#ifdef __AVX__
  const numeric::v4d lo = __builtin_shufflevector(a, b, 0, 1, 2, 3), hi = __builtin_shufflevector(c, d, 0, 1, 2, 3);
  return {g == 0 ? __builtin_shufflevector(lo, hi, 0, 2, 4, 6) : __builtin_shufflevector(lo, hi, 1, 3, 5, 7)};
#else
  numeric::Quad q;
  q.p[0] = g == 0 ? __builtin_shufflevector(a, b, 0, 2) : __builtin_shufflevector(a, b, 1, 3);
  q.p[1] = g == 0 ? __builtin_shufflevector(c, d, 0, 2) : __builtin_shufflevector(c, d, 1, 3);
  return q;
#endif
}

// L lanes' trackers over bars [0, n) of a block whose first bar is bar
// `from` of the run: mag4(l, t) the magnitudes of lane l's entries t .. t + 3,
// mag(l, t) that of entry t (the same for every lane where Shared: lanes of
// one series). The lanes one of whose windows takes its sums afresh in the
// block (bit l for lane l), whose trackers then stand where they stood
// before it; the others' are past it. Four bars need one test a lane (one
// for all where Shared) where they lie within every window's floor and
// peak (the tightest of them), as on most markets; else each tracker settles
// them or takes them one at a time. Trackers passed are told so only when
// they are next asked (passed4 keeps only the last bar it is told).
// Where Pairs (two lanes whose entries a history of pairs holds side by
// side), pair4(t) gives the magnitudes of entries t .. t + 3 as they lie
// there, bars t and t + 1 of both lanes, then bars t + 2 and t + 3: one test
// of both lanes without taking them apart.
enum class Group { lanes, shared, pairs };

template <class W, Group Mode, std::size_t L, class Mag4, class Mag, class Pair4>
unsigned passes(std::array<Trackers<W>, L>& tr, std::size_t from, std::size_t n, Mag4&& mag4, Mag&& mag,
                Pair4&& pair4) {
  constexpr bool Shared = Mode == Group::shared;
  static_assert(Mode != Group::pairs || L == 2);
  using numeric::Quad;
  const std::array<Trackers<W>, L> before = tr;
  std::array<Quad, L> lo, hi;
  Quad all_lo = Quad::splat(0.0), all_hi = Quad::splat(__builtin_inf());
  const auto bound = [&](std::size_t l) {
    double floor = 0.0, peak = __builtin_inf();
    for (std::size_t k = 0; k < W::backs; ++k) {
      floor = std::max(floor, tr[l][k].peak() / window_watch::kFactor);
      peak = std::min(peak, tr[l][k].peak());
    }
    lo[l] = Quad::splat(floor);
    hi[l] = Quad::splat(peak);
  };
  // Where Shared: whether every tracker has the same peak (lanes of one
  // series most often do), so that one test of four bars finds the small
  // ones of all (Tracker::pass_small4).
  bool uniform = false;
  const auto bound_all = [&] {
    if constexpr (Mode == Group::pairs) {
      const double f[4] = {lo[0][0], lo[L - 1][0], lo[0][0], lo[L - 1][0]};
      const double p[4] = {hi[0][0], hi[L - 1][0], hi[0][0], hi[L - 1][0]};
      all_lo = Quad::load(f);
      all_hi = Quad::load(p);
    } else {
      double floor = 0.0, peak = __builtin_inf();
      bool same = true;
      for (std::size_t l = 0; l < L; ++l) {
        floor = std::max(floor, lo[l][0]);
        peak = std::min(peak, hi[l][0]);
        // A lane's largest floor is its least peak's floor only where its
        // windows' peaks are one.
        same = same && hi[l][0] == hi[0][0] && lo[l][0] == hi[l][0] / window_watch::kFactor;
      }
      all_lo = Quad::splat(floor);
      all_hi = Quad::splat(peak);
      uniform = same;
    }
  };
  for (std::size_t l = 0; l < L; ++l) bound(l);
  if constexpr (Mode != Group::lanes) bound_all();
  // The last group each lane passed without telling its trackers (-1: none).
  std::array<std::int64_t, L> pending;
  pending.fill(-1);
  const auto tell = [&](std::size_t l) {
    if (pending[l] < 0) return;
    for (std::size_t k = 0; k < W::backs; ++k) tr[l][k].passed4(pending[l]);
    pending[l] = -1;
  };
  unsigned redo = 0;
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) {
    const auto at = static_cast<std::int64_t>(from + t);
    // Where every tracker shares one floor and peak and no bar rises above
    // it, the small bars of the four, for every tracker at once.
    bool one_test = false;
    unsigned small = 0;
    if constexpr (Shared) {
      const Quad m = mag4(0, t);
      small = window_watch::bits(m < all_lo);
      const unsigned over = window_watch::bits(m > all_hi);
      if ((small | over) == 0) [[likely]] {
        pending.fill(at);
        continue;
      }
      one_test = uniform && over == 0;
    } else if constexpr (Mode == Group::pairs) {
      const std::array<Quad, 2> m = pair4(t);
      if ((window_watch::bits(m[0] < all_lo) | window_watch::bits(m[0] > all_hi) | window_watch::bits(m[1] < all_lo) |
           window_watch::bits(m[1] > all_hi)) == 0) [[likely]] {
        pending.fill(at);
        continue;
      }
    }
    bool moved = false;  // a peak may have moved
    for (std::size_t l = 0; l < L; ++l) {
      if ((redo >> l) & 1u) continue;
      const Quad m = mag4(l, t);
      // (Under one test the lane's own would fail as the shared one did.)
      if (!one_test && (window_watch::bits(m < lo[l]) | window_watch::bits(m > hi[l])) == 0) [[likely]] {
        pending[l] = at;
        continue;
      }
      tell(l);
      bool own = false;
      for (std::size_t k = 0; k < W::backs && !((redo >> l) & 1u); ++k) {
        if (one_test && tr[l][k].pass_small4(small, at)) continue;
        own = true;
        if (tr[l][k].settle(m, at)) continue;
        for (std::size_t u = t; u < t + 4; ++u)
          if (tr[l][k].enter(mag(l, static_cast<std::ptrdiff_t>(u)), static_cast<std::int64_t>(from + u))) {
            redo |= 1u << l;
            break;
          }
      }
      if (own) {
        bound(l);
        moved = true;
      }
    }
    if constexpr (Mode != Group::lanes)
      if (moved) bound_all();
  }
  for (std::size_t l = 0; l < L; ++l) tell(l);
  for (; t < n; ++t)
    for (std::size_t l = 0; l < L; ++l)
      for (std::size_t k = 0; k < W::backs && !((redo >> l) & 1u); ++k)
        if (tr[l][k].enter(mag(l, static_cast<std::ptrdiff_t>(t)), static_cast<std::int64_t>(from + t)))
          redo |= 1u << l;
  for (std::size_t l = 0; l < L; ++l)
    if ((redo >> l) & 1u) tr[l] = before[l];
  return redo;
}

// Bars [0, n) of a stretch again for one lane alone, from its sums and
// trackers before the stretch (whose first bar is bar `from` of the run):
// entry(i, t) is the lane's entry of series i at bar t of the stretch (back to
// -capacity), mag(t) its magnitude, out[k] the cell of line k at bar 0 (null
// where not selected). Each bar is the lanes' step; where a window's tracker
// says so, that window's sums are then taken afresh from the entries it
// keeps, as the one-series step takes them. Whether any did.
template <class W, class Entry, class Mag>
[[gnu::noinline, gnu::flatten]] bool again(typename W::template Sums<double>& lane_sums, Trackers<W>& lane_trackers,
                                        Entry&& entry, Mag&& mag, const Backs<W>& backs,
                                        const std::array<double*, W::lines>& out, std::size_t from, std::size_t n) {
  constexpr std::size_t H = W::series, B = W::backs;
  // Copies for the loop, so that the sums stay in registers: through the
  // references each bar stored them and the next loaded them back, a load
  // spanning two stores, which the processor cannot forward.
  typename W::template Sums<double> sums = lane_sums;
  Trackers<W> tr = lane_trackers;
  const auto bar_of = [&](std::ptrdiff_t t) {
    std::array<double, H> e;
    for (std::size_t i = 0; i < H; ++i) e[i] = entry(i, t);
    return e;
  };
  bool any = false;
  for (std::size_t t = 0; t < n; ++t) {
    const auto at = static_cast<std::ptrdiff_t>(t);
    const std::array<double, H> e = bar_of(at);
    std::array<std::array<double, H>, B> leaving;
    for (std::size_t k = 0; k < B; ++k) leaving[k] = bar_of(at - static_cast<std::ptrdiff_t>(backs[k]));
    std::array<double, W::lines> v = W::move(sums, e, leaving);
    const double m = mag(at);
    const auto now = static_cast<std::int64_t>(from + t);
    bool fresh = false;
    for (std::size_t k = 0; k < B; ++k) {
      if (!tr[k].enter(m, now)) continue;
      const auto first = at - static_cast<std::ptrdiff_t>(backs[k] - 1);
      W::afresh(sums, k, backs[k], [&](std::uint64_t j) { return bar_of(first + static_cast<std::ptrdiff_t>(j)); });
      tr[k].restart(now, [&](std::int64_t j) { return mag(first + static_cast<std::ptrdiff_t>(j)); });
      fresh = true;
    }
    if (fresh) v = W::lines_of(sums, e);
    any = any || fresh;
    for (std::size_t k = 0; k < W::lines; ++k)
      if (out[k] != nullptr) out[k][t] = v[k];
  }
  lane_sums = sums;
  lane_trackers = tr;
  return any;
}

// The option lanes' record for lane_walk::watched: a lane's sums, with its
// windows and their watches outside its fields (the trackers are scalar).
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

// lane_walk::watched's description of the option lanes: taps 0 .. series - 1
// are the entries entering (the shared history, which reaches back a whole
// window before any bar of a block), then those leaving each window; every
// window of a lane watches the entries' magnitudes.
template <class W>
struct OptionWatch {
  static constexpr std::size_t windows = W::backs;
  static constexpr std::size_t H = W::series, Taps = H * (W::backs + 1);
  using R = typename OptionLane<W>::template Record<double>;

  template <class T>
  [[gnu::always_inline]] static T magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t, std::size_t) {
    std::array<T, H> e;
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
  static std::array<double, W::lines> refresh(R& after, const R& before, const std::array<const double*, Taps>& at) {
    return refresh(after, before, at, 1u);
  }

  static std::uint64_t span(const R& r, std::size_t k) { return r.backs[k]; }
  static std::array<double, W::lines> refresh(R& after, const R&, const std::array<const double*, Taps>& at,
                                              unsigned fresh) {
    for (std::size_t k = 0; k < W::backs; ++k) {
      if (((fresh >> k) & 1u) == 0) continue;
      const auto first = 1 - static_cast<std::ptrdiff_t>(after.backs[k]);
      W::afresh(after, k, after.backs[k], [&](std::uint64_t j) {
        std::array<double, H> e;
        for (std::size_t i = 0; i < H; ++i) e[i] = at[i][first + static_cast<std::ptrdiff_t>(j)];
        return e;
      });
    }
    std::array<double, H> e;
    for (std::size_t i = 0; i < H; ++i) e[i] = at[i][0];
    return W::lines_of(after, e);
  }
};

}  // namespace detail

// One pass of G lanes of the same windows over `run` bars, each reading its
// own bars: a history of lane vectors.
template <class W, std::size_t G>
void assets_pass(typename W::State* const* states, const std::array<const double*, W::inputs>* bars,
                 const std::array<double*, W::lines>* lines, std::size_t run, const Backs<W>& backs) {
  using T = Lanes<G>;
  using State = typename W::State;
  constexpr std::size_t H = W::series;
  const std::uint64_t cap = backs[W::backs - 1];
  for (std::size_t g = 0; g < G; ++g) detail::check_ring<W>(*states[g], cap);
  const State& a = *states[0];
  const State& b = *states[G - 1];
  History<T, H> h(cap, run);
  for (std::uint64_t k = 0; k < cap; ++k) {
    const auto x = W::slot(a, ring_buffer::buffer::slot_after(W::ring(a).index, k, cap));
    const auto y = W::slot(b, ring_buffer::buffer::slot_after(W::ring(b).index, k, cap));
    for (std::size_t i = 0; i < H; ++i) h.series[i][k] = lane_pairs::pair<G>(x[i], y[i]);
  }
  std::array<typename W::template Sums<double>, G> sums;
  std::array<typename W::template Prev<double>, G> prevs;
  std::array<typename W::template Sums<double>*, G> sum_ptrs;
  std::array<typename W::template Prev<double>*, G> prev_ptrs;
  std::array<detail::Trackers<W>, G> trackers;
  for (std::size_t g = 0; g < G; ++g) {
    sums[g] = W::sums(*states[g]);
    prevs[g] = W::prev(*states[g]);
    sum_ptrs[g] = &sums[g];
    prev_ptrs[g] = &prevs[g];
    trackers[g] = detail::start<W>(*states[g], backs);
  }
  detail::Running<W, T> r{lane_walk::gather<G, W::template Sums>(sum_ptrs.data()),
                          lane_walk::gather<G, W::template Prev>(prev_ptrs.data())};

  std::array<std::array<const double*, G>, W::inputs> in;
  std::array<std::array<double*, G>, W::lines> out;
  for (std::size_t g = 0; g < G; ++g) {
    for (std::size_t k = 0; k < W::inputs; ++k) in[k][g] = bars[g][k];
    for (std::size_t k = 0; k < W::lines; ++k) out[k][g] = lines[g][k];
  }
  unsigned dense = 0;  // the lanes that took their sums afresh in the last stretch
  for (std::size_t block = 0; block < run; block += h.block) {
    const std::size_t bars_of_block = std::min(h.block, run - block);
    // The block in stretches of kStretch bars, each walked, then watched: a
    // lane whose window takes its sums afresh takes only that stretch again,
    // where a stretch of the whole block would take a market with bars
    // without a trade through every block twice.
    for (std::size_t offset = 0; offset < bars_of_block; offset += kStretch) {
      const std::size_t from = block + offset;
      const std::size_t n = std::min(kStretch, bars_of_block - offset);
      std::array<T*, H> at;
      for (std::size_t i = 0; i < H; ++i) at[i] = h.block_of(i) + offset;
      const typename W::template Sums<T> start = r.sums;
      unsigned redo = (1u << G) - 1;
      if (dense == redo) {
        // Every lane took the last stretch again: this one only writes the
        // entries, and every lane takes it alone.
        r = pass_bars<G>(r, in, std::array<std::array<double*, G>, 0>{}, from, n,
                         [at](detail::Running<W, T>& x, std::size_t t, const std::array<T, W::inputs>& bar) {
                           const std::array<T, H> e = W::enter(x.prev, bar);
#pragma GCC unroll 8
                           for (std::size_t i = 0; i < H; ++i) at[i][t] = e[i];
                           return std::array<T, 0>{};
                         });
      } else {
        r = pass_bars<G>(r, in, out, from, n,
                         [at, backs](detail::Running<W, T>& x, std::size_t t, const std::array<T, W::inputs>& bar) {
                           const std::array<T, H> e = W::enter(x.prev, bar);
                           std::array<std::array<T, H>, W::backs> leaving;
#pragma GCC unroll 8
                           for (std::size_t i = 0; i < H; ++i) {
                             at[i][t] = e[i];
#pragma GCC unroll 8
                             for (std::size_t k = 0; k < W::backs; ++k) leaving[k][i] = at[i][t - backs[k]];
                           }
                           return W::move(x.sums, e, leaving);
                         });
        // The stretch's entries, written by the walk, before each lane's trackers.
        static_assert(sizeof(T) == G * sizeof(double) || G == 1, "a pair's two lanes side by side in the history");
        constexpr detail::Group mode = G == 2 ? detail::Group::pairs : detail::Group::lanes;
        redo = detail::passes<W, mode>(
            trackers, from, n,
            [&](std::size_t g, std::size_t t) __attribute__((always_inline)) {
              std::array<numeric::Quad, H> e;
              for (std::size_t i = 0; i < H; ++i) e[i] = detail::lane_quad<G>(at[i] + t, g);
              return W::template magnitude<numeric::Quad>(e);
            },
            [&](std::size_t g, std::ptrdiff_t t) __attribute__((always_inline)) {
              std::array<double, H> e;
              for (std::size_t i = 0; i < H; ++i) e[i] = at[i][t].p[0][g];
              return W::template magnitude<double>(e);
            },
            [&](std::size_t t) __attribute__((always_inline)) {
              std::array<numeric::Quad, H> e, f;
              for (std::size_t i = 0; i < H; ++i) {
                const double* const x = reinterpret_cast<const double*>(at[i] + t);
                e[i] = numeric::Quad::load(x);
                f[i] = numeric::Quad::load(x + 4);
              }
              return std::array<numeric::Quad, 2>{W::template magnitude<numeric::Quad>(e),
                                                  W::template magnitude<numeric::Quad>(f)};
            });
      }
      dense = 0;
      if (redo != 0) [[unlikely]] {
        // The lanes with such a bar take the stretch again alone, from their
        // sums before it.
        std::array<typename W::template Sums<double>, G> first;
        std::array<typename W::template Sums<double>*, G> first_ptrs;
        for (std::size_t g = 0; g < G; ++g) first_ptrs[g] = &first[g];
        auto sums_before = start;
        lane_walk::scatter<G, W::template Sums>(sums_before, first_ptrs.data());
        lane_walk::scatter<G, W::template Sums>(r.sums, sum_ptrs.data());
        for (std::size_t g = 0; g < G; ++g) {
          if ((redo >> g & 1u) == 0) continue;
          sums[g] = first[g];
          std::array<double*, W::lines> cells;
          for (std::size_t k = 0; k < W::lines; ++k) cells[k] = out[k][g] == nullptr ? nullptr : out[k][g] + from;
          const auto entry = [&at, g](std::size_t i, std::ptrdiff_t t) { return at[i][t].p[0][g]; };
          const bool fresh = detail::again<W>(
              sums[g], trackers[g], entry,
              [&](std::ptrdiff_t t) {
                std::array<double, H> e;
                for (std::size_t i = 0; i < H; ++i) e[i] = entry(i, t);
                return W::template magnitude<double>(e);
              },
              backs, cells, from, n);
          dense |= static_cast<unsigned>(fresh) << g;
        }
        r.sums = lane_walk::gather<G, W::template Sums>(sum_ptrs.data());
      }
    }
    h.slide(bars_of_block);
  }

  lane_walk::scatter<G, W::template Sums>(r.sums, sum_ptrs.data());
  lane_walk::scatter<G, W::template Prev>(r.prev, prev_ptrs.data());
  for (std::size_t g = 0; g < G; ++g) {
    W::set_sums(*states[g], sums[g]);
    W::set_prev(*states[g], prevs[g]);
    for (std::size_t k = 0; k < W::backs; ++k) W::watch(*states[g], k) = trackers[g][k].stop(run);
    detail::put_ring<W>(*states[g], h, run, g);
  }
}

// K lanes of the same windows, each reading its own bars.
template <class W, std::size_t K>
void assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
            road_train::LaneStates<typename W::State, K> states, const Backs<W>& backs) {
  static_assert(Described<W>, "a window walk's description lacks a hook or has one of another shape");
  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  const auto taps = lane_walk::taps_of<K, W::inputs>(
      inputs, [](std::size_t, std::size_t i, road_train::InList in) { return in[i].data(); });
  const auto lines = lane_walk::lines_of<K, W::lines>(outputs);
  for (std::size_t j = 0; j < K; j += G)
    assets_pass<W, G>(states.data() + j, taps.data() + j, lines.data() + j, run, backs);
}

// K lanes over the same bars (lane 0's windows), lane j of windows backs[j]:
// all stand at the same bar, so the group computes each bar's entering values
// once into one history as long as its longest window, and lane_walk::walk
// moves every lane's sums by its own windows' leaving values.
template <class W, std::size_t K>
void options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<typename W::State, K> states, const std::array<Backs<W>, K>& backs) {
  static_assert(Described<W>, "a window walk's description lacks a hook or has one of another shape");
  constexpr std::size_t H = W::series, B = W::backs;
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  std::size_t source = 0;
  for (std::size_t j = 0; j < K; ++j) {
    detail::check_ring<W>(*states[j], backs[j][B - 1]);
    if (backs[j][B - 1] > backs[source][B - 1]) source = j;
  }
  typename W::State& src = *states[source];
  const std::uint64_t cap = backs[source][B - 1];
  History<double, H> h(cap, run);
  for (std::uint64_t k = 0; k < cap; ++k) {
    const auto x = W::slot(src, ring_buffer::buffer::slot_after(W::ring(src).index, k, cap));
    for (std::size_t i = 0; i < H; ++i) h.series[i][k] = x[i];
  }
  typename W::template Prev<double> prev = W::prev(src);

  // The walk's lane records: each lane's sums, windows and watches.
  using Record = typename detail::OptionLane<W>::template Record<double>;
  std::array<Record, K> records;
  std::array<Record*, K> record_ptrs;
  for (std::size_t j = 0; j < K; ++j) {
    static_cast<typename W::template Sums<double>&>(records[j]) = W::sums(*states[j]);
    records[j].backs = backs[j];
    for (std::size_t k = 0; k < B; ++k) records[j].of(k) = W::watch(*states[j], k);
    record_ptrs[j] = &records[j];
  }
  const auto all_lines = lane_walk::lines_of<K, W::lines>(outputs);
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t n = std::min(h.block, run - from);
    std::array<double*, H> at;
    for (std::size_t i = 0; i < H; ++i) at[i] = h.block_of(i);
    for (std::size_t t = 0; t < n; ++t) {
      std::array<double, W::inputs> bar;
      for (std::size_t k = 0; k < W::inputs; ++k) bar[k] = inputs[0][k][from + t];
      const std::array<double, H> e = W::enter(prev, bar);
#pragma GCC unroll 8
      for (std::size_t i = 0; i < H; ++i) at[i][t] = e[i];
    }
    // Taps: the entering values, then those leaving each window.
    lane_walk::TapList<K, H*(B + 1)> taps;
    lane_walk::LineList<K, W::lines> lines;
    for (std::size_t j = 0; j < K; ++j) {
      for (std::size_t i = 0; i < H; ++i) {
        taps[j][i] = at[i];
        for (std::size_t k = 0; k < B; ++k) taps[j][H * (k + 1) + i] = at[i] - backs[j][k];
      }
      for (std::size_t k = 0; k < W::lines; ++k) lines[j][k] = all_lines[j][k] ? all_lines[j][k] + from : nullptr;
    }
    const auto step = [](auto& s, const auto& x) {
      using T = std::remove_cvref_t<decltype(x[0])>;
      std::array<T, H> e;
      std::array<std::array<T, H>, B> leaving;
#pragma GCC unroll 8
      for (std::size_t i = 0; i < H; ++i) {
        e[i] = x[i];
        for (std::size_t k = 0; k < B; ++k) leaving[k][i] = x[H * (k + 1) + i];
      }
      return W::move(s, e, leaving);
    };
    // The group's trackers over the block's entries first, one test for
    // every lane where four bars lie within all their windows' bounds: where
    // no window takes its sums afresh in the block, the walk tests nothing;
    // else the group walks it watched, each lane's windows in the walk.
    std::array<detail::Trackers<W>, K> trackers;
    for (std::size_t j = 0; j < K; ++j)
      for (std::size_t k = 0; k < B; ++k)
        trackers[j][k] = window_watch::Tracker::start(records[j].of(k), backs[j][k]);
    const auto mag = [&](std::size_t, std::ptrdiff_t t) __attribute__((always_inline)) {
      std::array<double, H> e;
      for (std::size_t i = 0; i < H; ++i) e[i] = at[i][t];
      return W::template magnitude<double>(e);
    };
    const auto mag4 = [&](std::size_t, std::size_t t) __attribute__((always_inline)) {
      std::array<numeric::Quad, H> e;
      for (std::size_t i = 0; i < H; ++i) e[i] = numeric::Quad::load(at[i] + t);
      return W::template magnitude<numeric::Quad>(e);
    };
    if (detail::passes<W, detail::Group::shared>(trackers, 0, n, mag4, mag, [](std::size_t) {
          return std::array<numeric::Quad, 2>{};
        }) == 0) [[likely]] {
      for (std::size_t j = 0; j < K; ++j)
        for (std::size_t k = 0; k < B; ++k) records[j].of(k) = trackers[j][k].stop(n);
      lane_walk::walk<K, detail::OptionLane<W>::template Record>(taps, lines, std::span<Record* const, K>(record_ptrs),
                                                                 n, step);
    } else {
      lane_walk::watched<detail::OptionWatch<W>, K, detail::OptionLane<W>::template Record>(
          taps, lines, std::span<Record* const, K>(record_ptrs), n, step);
    }
    h.slide(n);
  }

  for (std::size_t j = 0; j < K; ++j) {
    W::set_sums(*states[j], records[j]);
    W::set_prev(*states[j], prev);
    for (std::size_t k = 0; k < B; ++k) W::watch(*states[j], k) = records[j].of(k);
    detail::put_ring<W>(*states[j], h, run, 0);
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

template <class W>
struct OptionDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename W::State, K> states, road_train::LaneParams<Backs<W>, K> params) const {
    std::array<Backs<W>, K> backs;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(params[j] != nullptr, "window lane without its option set");
      backs[j] = *params[j];
    }
    options<W, K>(in, out, states, backs);
  }
};

}  // namespace orvik::indicators::simd_indicators::window_history
