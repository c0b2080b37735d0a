#pragma once
// The one loop every lane kernel shares. A lane group of K never interacts,
// so the walk advances it one 128-bit pair of lanes at a time over the whole
// run: each pass streams a few series, which the prefetchers follow, where
// stepping all K lanes bar by bar streams K times as many and rebuilds
// K-wide vectors from K scattered loads every bar. Kernels whose step is a
// chain that one pair would wait on step several pairs at once instead
// (ema_simd::walk).
//
// A kernel supplies
//   - a lane record: a struct template over the number type T whose
//     `fields()` ties its members (each a T or a std::array<T, n>); the walk
//     gathers a pair's records into one record over Lanes<2> before the run
//     and scatters it back after, so no kernel writes a gather by hand;
//   - taps: for each lane, pointers to the values it reads at the run's first
//     bar (an input series, or the same series some bars back);
//   - lines: for each lane, pointers to its output cells for the run (null
//     where a line is not written);
//   - a step, written once over T, that turns a bar's taps into its line
//     values, called with T = Lanes<2> (or Lanes<1> for a lone lane) here
//     and with T = double by the one-series path, so every lane rounds as
//     the one-series calculation.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "numeric/lane_pairs.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::lane_walk {

inline constexpr std::size_t kPass = 2;

// The type of a lane record's yes/no field: bool over double, a lane mask
// over Lanes<G>.
template <class T>
using MaskOf = decltype(std::declval<const T&>() < std::declval<const T&>());

template <std::size_t K, std::size_t Taps>
using TapList = std::array<std::array<const double*, Taps>, K>;
template <std::size_t K, std::size_t Lines>
using LineList = std::array<std::array<double*, Lines>, K>;

namespace detail {

// Whether no lane before lane j reads its series (assets, or the first of a
// series' option sets): then its values come from memory. Option lanes of
// one series read it a few bars apart (their lookbacks), lanes of other
// series megabytes away.
template <std::size_t K, std::size_t Taps>
bool reads_first(const TapList<K, Taps>& taps, std::size_t j) {
  constexpr std::uintptr_t kNear = 64 * 1024;
  const auto at = reinterpret_cast<std::uintptr_t>(taps[j][0]);
  for (std::size_t e = 0; e < j; ++e) {
    const auto other = reinterpret_cast<std::uintptr_t>(taps[e][0]);
    if ((at > other ? at - other : other - at) < kNear) return false;
  }
  return true;
}

template <std::size_t G>
inline Lanes<G> pair(const double* const* v, std::size_t t) {
  if constexpr (G == 1) return Lanes<1>{{v2d{v[0][t], 0.0}}};
  else return Lanes<G>{{v2d{v[0][t], v[1][t]}}};
}

// A field is a T, a bool (a lane mask over Lanes<G>) or an array of them.
template <std::size_t G, class D, class S>
inline void gather_field(D& dst, const S& a, const S& b) {
  if constexpr (requires { dst.size(); }) {
    for (std::size_t i = 0; i < dst.size(); ++i) gather_field<G>(dst[i], a[i], b[i]);
  } else if constexpr (std::is_same_v<S, bool>) {
    dst = lane_pairs::mask<G>(a, b);
  } else {
    dst = lane_pairs::pair<G>(a, b);
  }
}

template <std::size_t G, class D, class S>
inline void scatter_field(const D& src, S& a, S& b) {
  if constexpr (requires { src.size(); }) {
    for (std::size_t i = 0; i < src.size(); ++i) scatter_field<G>(src[i], a[i], b[i]);
  } else if constexpr (std::is_same_v<S, bool>) {
    a = src.lane(0);
    if constexpr (G == 2) b = src.lane(1);
  } else {
    a = src.p[0][0];
    if constexpr (G == 2) b = src.p[0][1];
  }
}

}  // namespace detail

// The records of lanes[0] and lanes[G − 1] as one record over Lanes<G>.
template <std::size_t G, template <class> class R>
R<Lanes<G>> gather(R<double>* const* lanes) {
  R<Lanes<G>> v{};
  auto dst = v.fields();
  auto a = lanes[0]->fields();
  auto b = lanes[G - 1]->fields();
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (detail::gather_field<G>(std::get<I>(dst), std::get<I>(a), std::get<I>(b)), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(dst)>>{});
  return v;
}

template <std::size_t G, template <class> class R>
void scatter(R<Lanes<G>>& v, R<double>* const* lanes) {
  auto src = v.fields();
  auto a = lanes[0]->fields();
  auto b = lanes[G - 1]->fields();
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (detail::scatter_field<G>(std::get<I>(src), std::get<I>(a), std::get<I>(b)), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(src)>>{});
}

// K lane states side by side (Self: Lanes<K> members tied by `fields()` in the
// order of State's json_fields()), for states that embed such a state and
// advance K of them together: lane j from and to the j-th state.
template <std::size_t K, class State, class Self>
struct SideBySide {
  // Entries past K are not read.
  static Self gather(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer lane states than lanes");
    Self v;
    auto dst = v.fields();
    for (std::size_t j = 0; j < K; ++j) {
      const auto src = states[j]->json_fields();
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (std::get<I>(dst).set(j, std::get<I>(src)), ...);
      }(std::make_index_sequence<std::tuple_size_v<decltype(dst)>>{});
    }
    return v;
  }
  // Every state given (at most K).
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more lane states than lanes");
    Self v = static_cast<const Self&>(*this);
    const auto src = v.fields();
    for (std::size_t j = 0; j < states.size(); ++j) {
      auto dst = states[j]->json_fields();
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::get<I>(dst) = std::get<I>(src)[j]), ...);
      }(std::make_index_sequence<std::tuple_size_v<decltype(src)>>{});
    }
  }
};

// Two bars of a pair turned around: each lane's two bars (one 16-byte access
// each) into a pair per bar, and a pair's two bars back into each lane's.
[[gnu::always_inline]] inline void transpose(v2d a, v2d b, v2d& first, v2d& second) {
  first = __builtin_shufflevector(a, b, 0, 2);
  second = __builtin_shufflevector(a, b, 1, 3);
}

namespace detail {

// f(std::true_type{}) where every line is written (each store then made
// without a test), else f(std::false_type{}). A walk of one line writes it
// in every lane (the main line, whose cells are the run), so it compiles
// the first alone.
template <std::size_t Lines, class F>
[[gnu::always_inline]] inline decltype(auto) with_every(bool every, F&& f) {
  if constexpr (Lines == 1) return f(std::true_type{});
  else if (every) return f(std::true_type{});
  else return f(std::false_type{});
}

// What a walk does with each bar's taps besides stepping them: nothing, or
// find the scale of what its windows take in (a Finder, below).
struct NoTap {
  template <class X>
  [[gnu::always_inline]] void operator()(const X&) const {}
};

// Bars t and t + 1 of a pair of lanes as the walks take them: one 16-byte
// load holds a lane's two bars, two shuffles turn two lanes' loads into a
// pair per bar, and the same back for the stores.
template <bool Every, class Rec, class Src, class Dst, class Step, class Met = NoTap>
[[gnu::always_inline]] inline void two_bars(Rec& r, const Src& src, const Dst& dst, std::size_t t, Step& step,
                                            Met&& met = {}) {
  constexpr std::size_t Taps = std::tuple_size_v<Src>, Lines = std::tuple_size_v<Dst>;
  std::array<Lanes<2>, Taps> now, next;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < Taps; ++i)
    transpose(Lanes<2>::load(src[i][0] + t).p[0], Lanes<2>::load(src[i][1] + t).p[0], now[i].p[0], next[i].p[0]);
  if constexpr (requires { met.two(now, next); }) {
    met.two(now, next);
  } else {
    met(now);
    met(next);
  }
  const std::array<Lanes<2>, Lines> first = step(r, now);
  const std::array<Lanes<2>, Lines> second = step(r, next);
#pragma GCC unroll 8
  for (std::size_t k = 0; k < Lines; ++k) {
    Lanes<2> lane0, lane1;
    transpose(first[k].p[0], second[k].p[0], lane0.p[0], lane1.p[0]);
    if (Every || dst[k][0] != nullptr) lane0.store(dst[k][0] + t);
    if (Every || dst[k][1] != nullptr) lane1.store(dst[k][1] + t);
  }
}

// Bars [from, to) of a group of G lanes (a pair, or a lone lane), from the
// record r, which is returned. The record, the pointers and the bars are
// passed by value, as parameters: by reference, or captured, they would live
// in memory, every store of an output forcing them to be reloaded (a double
// store may alias a vector of doubles, or the bounds).
template <bool Every, class Rec, class Src, class Dst, class Step>
[[gnu::noinline, gnu::flatten]] Rec pair_bars(Rec r, const Src src, const Dst dst, const std::size_t from, const std::size_t to,
                               Step& step) {
  constexpr std::size_t Taps = std::tuple_size_v<Src>, Lines = std::tuple_size_v<Dst>;
  constexpr std::size_t G = std::tuple_size_v<typename Src::value_type>;
  using T = Lanes<G>;
  std::size_t t = from;
  if constexpr (G == 2) {
    for (; t + 2 <= to; t += 2) two_bars<Every>(r, src, dst, t, step);
  }
  for (; t < to; ++t) {
    std::array<T, Taps> x;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < Taps; ++i) {
      if constexpr (G == 1) x[i] = T::splat(src[i][0][t]);
      else x[i].p[0] = v2d{src[i][0][t], src[i][1][t]};
    }
    const std::array<T, Lines> v = step(r, x);
#pragma GCC unroll 8
    for (std::size_t k = 0; k < Lines; ++k)
      for (std::size_t g = 0; g < G; ++g)
        if (Every || dst[k][g] != nullptr) dst[k][g][t] = v[k].p[0][g];
  }
  return r;
}

// A Quad's two pairs of doubles, on any level (a vector of four, or two of
// two).
template <class Q>
[[gnu::always_inline]] inline std::array<v2d, 2> halves(const Q& q) {
  if constexpr (requires { q.v; }) return {v2d{q.v[0], q.v[1]}, v2d{q.v[2], q.v[3]}};
  else return {q.p[0], q.p[1]};
}

// How a walk finds the scale of what a lane's windows take in, bar by bar
// from the bar's taps (a pair: lane 0's values in the first half, lane
// 1's in the second; or one lane's doubles): every window the values of tap
// `values`. into(seen) hands the scales to the decisions, window g * N + k
// lane g's window k.
template <std::size_t V, std::size_t N>
struct ValuesFinder {
  window_watch::PairScaling scaling;
  template <class X>
  [[gnu::always_inline]] void operator()(const X& x) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x[V])>, double>) scaling.add(x[V]);
    else scaling.add(x[V].p[0]);
  }
  // A pair's two bars.
  template <class X>
  [[gnu::always_inline]] void two(const X& now, const X& next) {
    scaling.add(now[V].p[0], next[V].p[0]);
  }
  // A lane's four bars (taps of four bars, QuadTap).
  template <class At>
  [[gnu::always_inline]] void quad(const At& at) {
    scaling.add(at[V][0]);
  }
  void into(window_watch::Seen& seen, std::size_t lanes) const {
    for (std::size_t g = 0; g < lanes; ++g)
      for (std::size_t k = 0; k < N; ++k) seen.set(g * N + k, lanes == 1 ? scaling.scale() : scaling.half(g));
  }
};
// What a chunk's first run passed on its way (window_watch::drive runs a
// chunk before its decisions, and again through its events where they take
// a window afresh): the record every kPassedBars bars from its first bar,
// and the one it left. The bars before the chunk's first event run again as
// the first run took them, so a run again resumes from the last record
// passed at or before that event: an event late in a chunk then costs the
// bars after it, where it cost the chunk's every bar (and a pair of a group
// of four that no event names, none). The records are left unset until
// passed (no member initializers, as window_watch::Chunks's room): the
// walks of a batch call's runs of a bar or two would pay for clearing them.
inline constexpr std::size_t kPassedBars = 64;

// A copy of a walk's record (or of the records of a group of them, `pair`)
// into `to`, field by field: a copy of the whole record would take its
// address, and the loop would keep it in memory rather than in registers,
// each bar then waiting on the store of the one before. What a record
// holds outside its fields the walks leave as a record is made, as gather
// does.
template <class T>
[[gnu::always_inline]] inline void copy_fields(T* to, T& from) {
  if constexpr (requires { from.fields(); }) {
    std::construct_at(to);
    auto dst = to->fields();
    dst = from.fields();
  } else {
    for (std::size_t i = 0; i < std::size(from.pair); ++i) copy_fields(&to->pair[i], from.pair[i]);
  }
}

template <class At, class After = At>
struct Passed {
  static_assert(std::is_trivially_destructible_v<At> && std::is_trivially_destructible_v<After>);
  static constexpr std::size_t kKept = window_watch::Chunks::kChunk / kPassedBars;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  union Records {
    Records() {}
    std::array<At, kKept> v;
  };
  union Left {
    Left() {}
    After v;
  };
  std::size_t from = kNone;  // the first run's bars [from, to)
  std::size_t to = 0;
  std::size_t count = 0;  // at.v[k], k < count: the record before bar from + k * kPassedBars
  Records at;
  Left after;

  // Record k, passed by a loop at bar from + k * kPassedBars.
  [[gnu::always_inline]] void pass(std::size_t k, At& r) {
    if (k < kKept) copy_fields(&at.v[k], r);
  }
  [[gnu::always_inline]] void left(std::size_t first, std::size_t last, std::size_t passed, After& r) {
    from = first;
    to = last;
    count = std::min(passed, kKept);
    copy_fields(&after.v, r);
  }
  // Where a chunk from bar `start` whose first event that matters here is
  // at bar `first` runs again from: the record (`of` one passed, else s)
  // and its bar.
  template <class S, class Of>
  std::pair<S, std::size_t> resume(const S& s, std::size_t start, std::size_t first, Of&& of) const {
    if (from != start) return {s, start};
    if (to <= first) return {of(after.v), to};
    if (count == 0) return {s, start};
    const std::size_t k = std::min((first - start) / kPassedBars, count - 1);
    return {of(at.v[k]), start + k * kPassedBars};
  }
};

// Callables as one, each call going to the one that takes its arguments.
template <class... F>
struct Overloads : F... {
  using F::operator()...;
};
template <class... F>
Overloads(F...) -> Overloads<F...>;

// pair_bars, also finding the scale of what each lane of the pair's
// windows take in as it reads it (Finder, above), into `seen`, and passing
// its record into `passed` where not null. Out of line: inlined into a
// caller that is not flattened, it would leave the step a call per bar.
template <bool Every, class Finder, class Rec, class Src, class Dst, class Step>
[[gnu::noinline, gnu::flatten]] Rec pair_bars_seen(Rec r, const Src src, const Dst dst, const std::size_t from,
                                                   const std::size_t to, Step& step, window_watch::Seen& seen,
                                                   Passed<Rec>* const passed) {
  constexpr std::size_t Taps = std::tuple_size_v<Src>, Lines = std::tuple_size_v<Dst>;
  using T = Lanes<2>;
  Finder finder;
  std::size_t t = from, kept = 0;
  // The bar of the next record to pass (none where not asked): a test a
  // pass of two bars, where a loop over blocks of them lost the loop's
  // unrolling and its loads' pairing.
  std::size_t mark = passed != nullptr ? from : Passed<Rec>::kNone;
#pragma GCC unroll 2
  for (; t + 2 <= to; t += 2) {
    if (t == mark) [[unlikely]] {
      passed->pass(kept++, r);
      mark += kPassedBars;
    }
    two_bars<Every>(r, src, dst, t, step, finder);
  }
  for (; t < to; ++t) {
    std::array<T, Taps> x;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < Taps; ++i) x[i].p[0] = v2d{src[i][0][t], src[i][1][t]};
    finder(x);
    const std::array<T, Lines> v = step(r, x);
#pragma GCC unroll 8
    for (std::size_t k = 0; k < Lines; ++k)
      for (std::size_t g = 0; g < 2; ++g)
        if (Every || dst[k][g] != nullptr) dst[k][g][t] = v[k].p[0][g];
  }
  finder.into(seen, 2);
  if (passed != nullptr) passed->left(from, to, kept, r);
  return r;
}

}  // namespace detail

// Advances K lanes `run` bars: for every bar t, step(record, taps at t)
// returns the lines' values, which go to every line cell that is not null.
//   step: (R<Lanes<G>>&, const std::array<Lanes<G>, Taps>&) -> std::array<Lanes<G>, Lines>
//
// Steps are often a handful of operations on a few series, so loads and
// stores weigh as much as the arithmetic: the loops over taps and lines are
// unrolled (left as loops they keep every bar's values in memory), the test
// for absent lines is made once per run, and bars are taken two at a time,
// one 16-byte load holding a lane's two bars and two shuffles turning two
// lanes' loads into a pair per bar (and back for the stores), which costs
// less than a load per lane and bar wherever a step is that short.
//
// The bar loop is flattened: the step, and all it calls, is inlined into it
// (under GCC; clang's flatten inlines only the direct callees). Left to the
// compiler's heuristics, whether a step is inlined depends on how much code
// the rest of its unity batch holds, so an edit anywhere in a batch could
// turn a kernel's step into a call per bar, its record spilled and reloaded
// around each. Every walk of the engine (walk_each here, ring_pass's
// stretches, window_history's passes, cycle_walk, and ema_simd's pairs
// through fma_chain::flattened) flattens its bar loop for the same reason,
// so the steps handed to them need no inlining attribute of their own where
// the loop stays a function of its own: flatten does nothing for a function
// inlined into another, always_inline ones included, and the compiler may
// inline a flattened one (`bars` below into the walk, for some kernels).
// tests/python/test_levels.py reads back where the walks' loops land.
template <std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void walk(const TapList<K, Taps>& taps, const LineList<K, Lines>& lines,
          std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  constexpr std::size_t G = std::min(K, kPass);
  using T = Lanes<G>;
  for (std::size_t j = 0; j < K; j += G) {
    R<T> s = gather<G, R>(states.data() + j);
    std::array<std::array<const double*, G>, Taps> in;
    std::array<std::array<double*, G>, Lines> out;
    bool every = true;
    for (std::size_t g = 0; g < G; ++g) {
      for (std::size_t i = 0; i < Taps; ++i) in[i][g] = taps[j + g][i];
      for (std::size_t k = 0; k < Lines; ++k) {
        out[k][g] = lines[j + g][k];
        every = every && out[k][g] != nullptr;
      }
    }
    s = detail::with_every<Lines>(
        every, [&](auto all) { return detail::pair_bars<decltype(all)::value>(s, in, out, 0, run, step); });
    scatter<G, R>(s, states.data() + j);
  }
}

// The walk of a kernel whose lanes forget a large value once it has left
// their windows (window_watch.hpp): each lane's windows are decided apart
// from the loop (window_watch::Stretches, ahead of it), the pair runs as
// `walk` runs it between the bars they name, and at such a bar a lane whose
// window takes its sums afresh has them taken there, its cells of that bar
// rewritten. A description W of the kernel's windows (a compile error where
// it does not fit), for one window:
//   template <class T> static T magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t);
//     what the bar `t` bars after the one the taps `at` point at takes into
//     the sums: a double, or a Quad of it and the three bars after it (read
//     only the taps it needs: taking a window afresh asks it of every bar of
//     the window, as far back as the lookback reaches);
//   static std::uint64_t span(const R<double>&);
//     how many bars' values the sums hold;
//   static std::array<double, N> refresh(R<double>& after, const R<double>& before,
//                                        const std::array<const double*, Taps>& at);
//     the record `after` the bar whose taps `at` point at, its sums taken
//     afresh from the window after that bar (`before` is the record before
//     the bar, for what the bar carries on from the sums), and the bar's
//     values of every line (N >= Lines: a walk over the main lines alone,
//     main_lines::choose, takes the first);
// the record keeping its watch in `watch` (window_watch::Watch), outside its
// fields(). For several windows (`static constexpr std::size_t windows`),
// magnitude and span take the window's index as a last argument, refresh a
// mask of the windows to take afresh, and the record keeps `watches`, one a
// window. A description may name the taps its magnitude reads,
//   static constexpr std::array<std::size_t, M> reads;
// lanes of a pair all of whose taps named there point at the same values
// (the option lanes of one series) then read their magnitudes once, and so
// do a lane's windows where their magnitudes are one (`static constexpr bool
// one_magnitude = true`: magnitude's window index says nothing). And it
// may run a lane with a window summed afresh at every bar by a loop of its
// own, where that loop takes such bars faster than the step and the refresh
// one by one: the one-series loop, or the one-series way in
// (window_watch::run) with a stretch form of its careful bar:
//   static void alone(R<double>& record, const std::array<const double*, Taps>& at,
//                     const std::array<double*, Lines>& lines, std::size_t run[, bool cold]);
//     the run's bars from the record, the taps and lines at the first bar
//     (a line null where not written), the record left after the last bar
//     (`cold`: no lane before it read its series, detail::reads_first).
// A description whose refresh is a template over the number type and the
// taps, with a last argument `like`, a lane's own record over double for
// what the record keeps outside its fields (its period),
//   template <class T, class At>
//   static std::array<T, N> refresh(R<T>& after, const R<T>& before, const At& at[, unsigned fresh],
//                                   const R<double>& like);
// (At an array of const double* over double, of PairTap over Lanes<2>:
// at[i][k] is tap i's value k bars on, in every lane), takes the windows
// summed afresh at every bar in pairs of lanes whose windows are alike
// (their spans equal, and W::alike(a, b) where it says more), as it takes
// longer windows. A description whose step changes nothing of the record but
// its windows' sums, which a refresh of every window sets again, may say so
// (`static constexpr bool refresh_is_whole = true`): a bar whose windows are
// all summed afresh then is its refresh alone, with no slide before it.
// A walk called a block at a time over values it has just written, whose
// loop finds no scale, may have each chunk decided before its loop runs it
// (`static constexpr bool decided_ahead = true`): run first, a block whose
// rule takes a window afresh runs twice.
//
// The step is best a lambda at namespace scope (or a type of its own), not
// one written in the kernel's function over K: the lanes' loops below depend
// on the step's type and not on K, so they are then compiled once for every
// lane count, not once per count.

namespace watch_of {

template <class W>
consteval std::size_t windows() {
  if constexpr (requires { W::windows; }) return W::windows;
  else return 1;
}
template <class W, class T, std::size_t Taps>
[[gnu::always_inline]] inline T magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t, std::size_t k) {
  if constexpr (windows<W>() == 1) return W::template magnitude<T>(at, t);
  else return W::template magnitude<T>(at, t, k);
}
template <class W, class R>
[[gnu::always_inline]] inline std::uint64_t span(const R& r, std::size_t k) {
  if constexpr (windows<W>() == 1) return W::span(r);
  else return W::span(r, k);
}
// A lane's refresh over double; its own record is `like`, for a refresh that
// takes one.
template <class W, class R, std::size_t Taps>
[[gnu::always_inline]] inline auto refresh(R& after, const R& before, const std::array<const double*, Taps>& at,
                                           unsigned fresh) {
  if constexpr (windows<W>() == 1) {
    if constexpr (requires { W::refresh(after, before, at, after); }) return W::refresh(after, before, at, after);
    else return W::refresh(after, before, at);
  } else {
    if constexpr (requires { W::refresh(after, before, at, fresh, after); })
      return W::refresh(after, before, at, fresh, after);
    else return W::refresh(after, before, at, fresh);
  }
}
// A pair's refresh, its lanes alike `like`.
template <class W, class R, class At, class Like>
[[gnu::always_inline]] inline auto refresh(R& after, const R& before, const At& at, unsigned fresh, const Like& like) {
  if constexpr (windows<W>() == 1) return W::refresh(after, before, at, like);
  else return W::refresh(after, before, at, fresh, like);
}
template <class W, class R>
window_watch::Watch& watch(R& r, std::size_t k) {
  if constexpr (windows<W>() == 1) return r.watch;
  else return r.watches[k];
}
// What window k's decisions read besides its bars: its span and its watch,
// the peak by its bits. Lanes whose windows have the same over the same
// bars take the same decisions.
struct Key {
  std::uint64_t span = 0, peak = 0, quiet = 0, since = 0;
  bool operator==(const Key&) const = default;
};
template <class W, class R>
Key key(R& r, std::size_t k) {
  const window_watch::Watch& w = watch<W>(r, k);
  return {span<W>(r, k), std::bit_cast<std::uint64_t>(w.peak), w.quiet, w.since.bars};
}

}  // namespace watch_of

// One tap of a pair of lanes at a bar: each lane's pointer. Bar k of it is
// both lanes' values k bars on, as a pair, where a tap of one lane gives one.
struct PairTap {
  const double* a;
  const double* b;
  Lanes<2> operator[](std::ptrdiff_t k) const { return Lanes<2>{{v2d{a[k], b[k]}}}; }
  PairTap operator+(std::ptrdiff_t k) const { return {a + k, b + k}; }
  PairTap operator-(std::ptrdiff_t k) const { return {a - k, b - k}; }
};

// One tap of a lane at four bars: bar k of it is the lane's values k bars
// on, at the four bars, as a Quad.
struct QuadTap {
  const double* p;
  numeric::Quad operator[](std::ptrdiff_t k) const { return numeric::Quad::load(p + k); }
  QuadTap operator+(std::ptrdiff_t k) const { return {p + k}; }
  QuadTap operator-(std::ptrdiff_t k) const { return {p - k}; }
};

// A lane's record at four bars at once, each field in every lane of a Quad.
template <class Q, template <class> class R>
R<Q> splat_record(R<double> s) {
  R<Q> q{};
  auto dst = q.fields();
  auto src = s.fields();
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((std::get<I>(dst) = Q::splat(std::get<I>(src))), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(dst)>>{});
  return q;
}

// Whether W's bars whose every window is summed afresh may run four at a
// time, each lane of a Quad a bar (`static constexpr bool over_bars =
// true`): its refresh is the whole bar (refresh_is_whole), written over the
// record's number type and the taps, and reads nothing of another bar's.
template <class W>
concept OverBars = requires {
  requires W::over_bars;
  requires W::refresh_is_whole;
};

// Whether W takes the fresh sums of a pair of lanes at once (its refresh a
// template over the number type and the taps, above).
template <class W, template <class> class R, std::size_t Taps>
concept FreshInPairs = requires(R<Lanes<2>>& r, const R<Lanes<2>>& c, const std::array<PairTap, Taps>& at,
                                const R<double>& like) {
  requires(watch_of::windows<W>() == 1 && requires { W::refresh(r, c, at, like); }) ||
              (watch_of::windows<W>() > 1 && requires { W::refresh(r, c, at, 1u, like); });
};

// Whether W's windows take in the same magnitudes.
template <class W>
consteval bool one_magnitude() {
  if constexpr (requires { W::one_magnitude; }) return W::one_magnitude;
  else return false;
}

// Whether a bar whose every window W sums afresh is W's refresh alone.
template <class W>
consteval bool refresh_is_whole() {
  if constexpr (requires { W::refresh_is_whole; }) return W::refresh_is_whole;
  else return false;
}

// f(std::true_type{}) where `fresh` takes every window of W afresh and W's
// refresh is the whole bar, else f(std::false_type{}).
template <class W, class F>
[[gnu::always_inline]] inline void with_whole(unsigned fresh, F&& f) {
  if constexpr (refresh_is_whole<W>())
    if (fresh == (1u << watch_of::windows<W>()) - 1) return f(std::true_type{});
  f(std::false_type{});
}

// Whether two lanes' windows are alike: every window of the same span, and
// W::alike where W says more.
template <class W, class R>
bool alike(const R& a, const R& b) {
  for (std::size_t k = 0; k < watch_of::windows<W>(); ++k)
    if (watch_of::span<W>(a, k) != watch_of::span<W>(b, k)) return false;
  if constexpr (requires { W::alike(a, b); }) return W::alike(a, b);
  else return true;
}

// Whether W names a tap whose values' absolutes are what every window takes
// in (`static constexpr std::size_t values`): the decision then reads the
// tap's series where it lies.
template <class W, std::size_t Taps>
consteval bool values_tap() {
  if constexpr (requires { W::values; }) return W::values < Taps;
  else return false;
}

// Whether W's `reads`, where it names some, are taps of the walk's.
template <class W, std::size_t Taps>
consteval bool reads_taps() {
  if constexpr (requires { W::reads; }) {
    for (const std::size_t i : W::reads)
      if (i >= Taps) return false;
    return W::reads.size() > 0;
  } else {
    return true;
  }
}

// The Finder of W's windows' scales (detail::ValuesFinder), void where W
// names no values tap.
template <class W, std::size_t Taps>
auto finder_of() {
  constexpr std::size_t N = watch_of::windows<W>();
  if constexpr (values_tap<W, Taps>()) return std::type_identity<detail::ValuesFinder<W::values, N>>{};
  else return std::type_identity<void>{};
}
template <class W, std::size_t Taps>
using FinderOf = typename decltype(finder_of<W, Taps>())::type;

// What the decisions read of a description: the magnitudes (or a values
// tap), the spans and the record's watches.
template <class W, class R, std::size_t Taps>
concept Decides = reads_taps<W, Taps>() &&
                  (values_tap<W, Taps>() ||
                   requires(const std::array<const double*, Taps>& at, std::ptrdiff_t t) {
                     { watch_of::magnitude<W, double>(at, t, 0) } -> std::same_as<double>;
                     { watch_of::magnitude<W, numeric::Quad>(at, t, 0) } -> std::same_as<numeric::Quad>;
                   }) &&
                  requires(R& r, const R& c) {
  { watch_of::span<W>(c, 0) } -> std::convertible_to<std::uint64_t>;
  { watch_of::watch<W>(r, 0) } -> std::same_as<window_watch::Watch&>;
};

template <class W, class R, std::size_t Taps, std::size_t Lines>
concept Watches = Decides<W, R, Taps> && requires(R& r, const R& c, const std::array<const double*, Taps>& at) {
  { watch_of::refresh<W>(r, c, at, 1u)[Lines - 1] } -> std::convertible_to<double>;
  requires std::tuple_size_v<decltype(watch_of::refresh<W>(r, c, at, 1u))> >= Lines;
};

// Whether W runs a lane with a window summed afresh at every bar by a loop of
// its own (`alone`, above), and whether that loop is told the lane is cold.
template <class W, class R, std::size_t Taps, std::size_t Lines>
concept RunsAloneCold = requires(R& r, const std::array<const double*, Taps>& at,
                                 const std::array<double*, Lines>& out, std::size_t run) {
  W::alone(r, at, out, run, true);
};
template <class W, class R, std::size_t Taps, std::size_t Lines>
concept RunsAlone = RunsAloneCold<W, R, Taps, Lines> ||
                    requires(R& r, const std::array<const double*, Taps>& at, const std::array<double*, Lines>& out,
                             std::size_t run) { W::alone(r, at, out, run); };
// Whether W runs every lane so (`always_alone`): a description whose own
// loop does more a bar than the pairs' walk can (four quotients to a
// division), where lanes in pairs cost more than the separate calls.
template <class W>
concept AlwaysAlone = requires { requires W::always_alone; };
// Whether W runs every lane alone over double, stepped as walk_each steps
// it (`each_lane`): a recurrence whose every bar is a std::fma that is a
// library call (baseline x86-64), where a pair of lanes would only add the
// shuffles and spills around two of them. Each<W> says so of a description.
template <class W>
concept EachLane = requires { requires W::each_lane; };
template <class W>
struct Each : W {
  static constexpr bool each_lane = true;
};

namespace detail {

// Lane g's taps at bar t.
template <std::size_t G, std::size_t Taps>
inline std::array<const double*, Taps> lane_at(const std::array<std::array<const double*, G>, Taps>& src,
                                               std::size_t g, std::size_t t) {
  std::array<const double*, Taps> at;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < Taps; ++i) at[i] = src[i][g] + t;
  return at;
}

// What one lane takes into window k, as the decision reads it
// (window_watch::Reading): four bars at a time, or one.
template <class W, std::size_t Taps>
struct Magnitudes {
  std::array<const double*, Taps> at;
  std::size_t k;

  static constexpr bool cheap = true;
  static const Magnitudes& of(const void* c) { return *static_cast<const Magnitudes*>(c); }
  static constexpr std::int64_t first() { return std::numeric_limits<std::int64_t>::min(); }
  double one(std::int64_t t) const { return watch_of::magnitude<W, double>(at, t, k); }
  numeric::Quad four(std::int64_t t) const { return watch_of::magnitude<W, numeric::Quad>(at, t, k); }
  // Whether `other` reads the same values.
  bool same(const Magnitudes& other) const {
    if constexpr (requires { W::reads; }) {
      bool alike = k == other.k || one_magnitude<W>();
      for (const std::size_t i : W::reads) alike = alike && at[i] == other.at[i];
      return alike;
    } else {
      return false;
    }
  }
};

// Whether W's chunks are decided before the loop runs them (W says
// decided_ahead): a walk handed a block of entries it has just written,
// one chunk a call, reads them warm either way, and finds no scale as it
// runs; run first, each block with an event ran twice, and no block was
// left to learn from the one before it.
template <class W>
consteval bool decided_ahead() {
  if constexpr (requires { W::decided_ahead; }) return W::decided_ahead;
  else return false;
}

// The decisions of G lanes' N windows each (window g * N + k), from the
// lanes' records: `at` holds the taps of each. `ahead`: decided before the
// loop runs each chunk, for a kernel that steps its bars itself.
template <class W, std::size_t G, std::size_t N, std::size_t Taps, class R>
struct Decisions {
  std::array<Magnitudes<W, Taps>, values_tap<W, Taps>() ? 0 : G * N> magnitudes;
  window_watch::Chunks chunks;

  Decisions(const std::array<std::array<const double*, Taps>, G>& at, R* const* records, std::size_t run,
            bool ahead = decided_ahead<W>())
      : chunks(run, ahead) {
    for (std::size_t i = 0; i < G * N; ++i) {
      window_watch::Source source;
      if constexpr (values_tap<W, Taps>()) {
        source = window_watch::Source::of_values(at[i / N][W::values]);
      } else {
        magnitudes[i] = {at[i / N], i % N};
        const void* key = &magnitudes[i];
        for (std::size_t e = 0; e < i; ++e)
          if (magnitudes[e].same(magnitudes[i])) {
            key = &magnitudes[e];
            break;
          }
        source = window_watch::Reading<Magnitudes<W, Taps>>::source(magnitudes[i], key);
      }
      chunks.add(watch_of::watch<W>(*records[i / N], i % N), watch_of::span<W>(*records[i / N], i % N), source);
    }
  }
  Decisions(const Decisions&) = delete;

  // Each lane's watches after the run.
  void keep(R* const* records) const {
    for (std::size_t i = 0; i < G * N; ++i) watch_of::watch<W>(*records[i / N], i % N) = chunks.watch(i);
  }
};

// What a kernel's own loop hands the decisions of its lanes (own_loop): each
// lane's reading of its magnitudes, as it reads them itself (Values, or a
// reading such as window_watch::of gives), for every window of the lane.
template <class M>
concept LaneReading = std::is_same_v<M, window_watch::Values> || window_watch::detail::Reads<M>;
template <LaneReading M>
struct Readings {};

// The same decisions from per-lane readings: window g * N + k of watch
// watch(g, k) and span span(g, k), reading lane g's magnitudes, which the
// object keeps, so that each window's source reads the lane's own and a
// lane's windows find its scale once.
template <class M, std::size_t G, std::size_t N>
struct Decisions<Readings<M>, G, N, 0, void> {
  std::array<M, G> readings;
  window_watch::Chunks chunks;

  template <class Read, class WatchOf, class SpanOf>
  Decisions(Read& read, WatchOf& watch, SpanOf& span, std::size_t run, bool ahead)
      : readings([&]<std::size_t... J>(std::index_sequence<J...>) {
          return std::array<M, G>{read(J)...};
        }(std::make_index_sequence<G>{})),
        chunks(run, ahead) {
    for (std::size_t i = 0; i < G * N; ++i)
      chunks.add(watch(i / N, i % N), span(i / N, i % N), window_watch::detail::source_for(readings[i / N]));
  }
  Decisions(const Decisions&) = delete;
};

// A lanes' decision object, whatever its windows read: G lanes, N windows
// each (window g * N + k lane g's window k), the chunks the walks, Decided
// and own_loop hand to window_watch::drive.
template <class D, std::size_t G, std::size_t N>
concept LaneDecisions = requires(D& d) {
  { d.chunks } -> std::same_as<window_watch::Chunks&>;
} && !std::is_copy_constructible_v<D> && G * N >= 1 && G * N <= window_watch::Chunks::kMost;

// Bar t of a pair of lanes whose windows in `fresh` (bit g * N + k: lane g's
// window k) take their sums afresh after it: stepped as the walk steps it,
// then each such lane's sums taken afresh and its cells rewritten. Out of
// line, the record in and out by value, so that the walk keeps it in
// registers; one bar, so it tests each line rather than being compiled
// again for pairs that write every line.
template <class W, template <class> class R, std::size_t N, class Src, class Dst, class Step>
[[gnu::noinline, gnu::flatten]] R<Lanes<2>> careful(R<Lanes<2>> r, const Src src, const Dst dst,
                                                     R<double>* const* records, std::size_t t, unsigned fresh,
                                                     const Step& step) {
  constexpr std::size_t G = 2;
  using T = Lanes<G>;
  constexpr std::size_t Taps = std::tuple_size_v<Src>, Lines = std::tuple_size_v<Dst>;
  std::array<T, Taps> x;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < Taps; ++i) x[i].p[0] = v2d{src[i][0][t], src[i][1][t]};
  const R<T> prior = r;
  const std::array<T, Lines> v = step(r, x);
  for (std::size_t k = 0; k < Lines; ++k)
    for (std::size_t g = 0; g < G; ++g)
      if (dst[k][g] != nullptr) dst[k][g][t] = v[k].p[0][g];
  // The pair's records apart, copies of the lanes' own for what they keep
  // outside their fields.
  R<double> lanes[2] = {*records[0], *records[1]}, before[2] = {*records[0], *records[1]};
  R<double>* const parts[2] = {&lanes[0], &lanes[1]};
  R<double>* const prior_parts[2] = {&before[0], &before[1]};
  scatter<G, R>(r, parts);
  R<T> prior_copy = prior;
  scatter<G, R>(prior_copy, prior_parts);
  for (std::size_t g = 0; g < G; ++g) {
    const unsigned mine = (fresh >> (g * N)) & ((1u << N) - 1);
    if (mine == 0) continue;
    const auto values = watch_of::refresh<W>(lanes[g], before[g], lane_at<G, Taps>(src, g, t), mine);
    for (std::size_t k = 0; k < Lines; ++k)
      if (dst[k][g] != nullptr) dst[k][g][t] = values[k];
  }
  return gather<G, R>(parts);
}

// A loop over a lane's bars out of line, its record in and out by value:
// inlined into the walk that asks the decisions between its stretches, the
// record is kept in memory, and every bar waits on a store and a load.
template <class F, class... A>
[[gnu::noinline, gnu::flatten]] auto out_of_line(const F f, const A... a) {
  return f(a...);
}

// Bars [from, to) of one lane over double, from the record s, which is
// returned; every line stored where Every, else each line not null. The
// record, the pointers and the bars by value, as in pair_bars.
template <bool Every, class R, std::size_t Taps, std::size_t Lines, class Step, class Met = NoTap>
[[gnu::noinline, gnu::flatten]] R lane_bars(R s, const std::array<const double*, Taps> src, const std::array<double*, Lines> dst,
                             const std::size_t from, const std::size_t to, Step& step, Met met = {}) {
  for (std::size_t t = from; t < to; ++t) {
    std::array<double, Taps> x;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < Taps; ++i) x[i] = src[i][t];
    met(x);
    const std::array<double, Lines> v = step(s, x);
#pragma GCC unroll 16
    for (std::size_t k = 0; k < Lines; ++k)
      if (Every || dst[k] != nullptr) dst[k][t] = v[k];
  }
  return s;
}

// One lane alone over double, its record at `record`: the bars between those
// its decisions name as walk_each runs them, and at those, and at every bar
// where one of its windows is summed afresh at every bar, the bar stepped
// and its windows' sums taken afresh. `cold`: no lane before it read its
// series (reads_first), whose values it then asks for ahead.
template <class W, std::size_t Taps, std::size_t Lines, class R, class Step>
void each_lane(const std::array<const double*, Taps>& in, const std::array<double*, Lines>& out, R* const record,
               std::size_t run, Step& step, bool cold = false) {
  constexpr std::size_t N = watch_of::windows<W>();
  Decisions<W, 1, N, Taps, R> decisions({in}, &record, run);
  static_assert(LaneDecisions<decltype(decisions), 1, N>);
  // Where W tells what its windows take in from a bar's taps and the
  // decisions come after the loop, the loops find their scale (into
  // `seen`, where not null).
  using Finder = FinderOf<W, Taps>;
  constexpr bool finds = !std::is_void_v<Finder>;
  const auto bars = [&step]<bool Every>(std::bool_constant<Every>, R s, const std::array<const double*, Taps> src,
                                        const std::array<double*, Lines> dst, const std::size_t from,
                                        const std::size_t to, window_watch::Seen* seen) {
    if constexpr (finds) {
      if (seen != nullptr) {
        Finder finder;
        s = lane_bars<Every>(s, src, dst, from, to, step,
                             [&](const auto& x) __attribute__((always_inline)) { finder(x); });
        finder.into(*seen, 1);
        return s;
      }
    }
    return lane_bars<Every>(s, src, dst, from, to, step);
  };
  // Bars each taking some windows afresh (those summed afresh at every
  // bar, or the one bar after which a stretch's windows are): the step,
  // then the sums taken afresh, whose lines are the bar's.
  const auto afresh = [&step, cold]<std::uint64_t Span>(std::integral_constant<std::uint64_t, Span>, R s,
                          const std::array<const double*, Taps> src, const std::array<double*, Lines> dst,
                          const std::size_t from, const std::size_t to, const unsigned fresh,
                          window_watch::Seen* seen) __attribute__((flatten)) {
    [[maybe_unused]] std::conditional_t<finds, Finder, NoTap> finder;
    const auto bar = [&]<bool Whole>(std::bool_constant<Whole>, std::size_t t) __attribute__((always_inline)) {
      if constexpr (Span != 0)
        if (watch_of::span<W>(s, 0) != Span) __builtin_unreachable();
      const R prior = s;
      std::array<const double*, Taps> at;
#pragma GCC unroll 16
      for (std::size_t i = 0; i < Taps; ++i) at[i] = src[i] + t;
      std::array<double, Taps> x;
#pragma GCC unroll 16
      for (std::size_t i = 0; i < Taps; ++i) x[i] = src[i][t];
      if constexpr (finds) finder(x);
      if constexpr (!Whole) step(s, x);
      const auto v = watch_of::refresh<W>(s, prior, at, fresh);
#pragma GCC unroll 16
      for (std::size_t k = 0; k < Lines; ++k)
        if (dst[k] != nullptr) dst[k][t] = v[k];
    };
    const auto bars = [&](auto whole) __attribute__((always_inline)) {
      std::size_t t = from;
      if constexpr (Span != 0 && decltype(whole)::value && OverBars<W>) {
        // Each bar its refresh alone, no bar reading another's: four bars
        // at once, each lane of a Quad a bar; the last bar as ever, for
        // the record it leaves. (The Quad's type depends on `whole`, so
        // that no compiler forms the refresh of a description that cannot
        // take a Quad before the condition is known.)
        using Q = std::conditional_t<decltype(whole)::value, numeric::Quad, numeric::Quad>;
        const auto four = splat_record<Q>(s);
        if (watch_of::span<W>(s, 0) != Span) __builtin_unreachable();
        for (; t + 5 <= to; t += 4) {
          auto r = four;
          std::array<QuadTap, Taps> at;
#pragma GCC unroll 16
          for (std::size_t i = 0; i < Taps; ++i) at[i] = {src[i] + t};
          // A lane alone over a series no lane before it read is one
          // stream of reads from memory, which the prefetchers did not keep
          // ahead of four bars an operation; over a series in the cache the
          // same fetches cost more than they save.
          if (cold) __builtin_prefetch(src[0] + t + window_watch::kFetchAhead);
          if constexpr (finds) finder.quad(at);
          const auto v = watch_of::refresh<W>(r, r, at, fresh, s);
#pragma GCC unroll 16
          for (std::size_t k = 0; k < Lines; ++k)
            if (dst[k] != nullptr) v[k].store(dst[k] + t);
        }
      }
      if constexpr (Span != 0)
        for (; t + 2 <= to; t += 2) {
          bar(whole, t);
          bar(whole, t + 1);
        }
      for (; t < to; ++t) bar(whole, t);
    };
    with_whole<W>(fresh, bars);
    if constexpr (finds)
      if (seen != nullptr) finder.into(*seen, 1);
    return s;
  };
  const bool every = std::ranges::none_of(out, [](const double* o) { return o == nullptr; });
  const auto fresh_bars = [&](auto span, R x, std::size_t from, std::size_t to, unsigned fresh,
                              window_watch::Seen* seen) {
    return out_of_line(afresh, span, x, in, out, from, to, fresh, seen);
  };
  const std::integral_constant<std::uint64_t, 0> any_span;
  const auto plain = [&]<class... Found>(R x, std::size_t from, std::size_t to, Found&... found) {
    window_watch::Seen* seen = nullptr;
    ((seen = &found), ...);
    return with_every<Lines>(every, [&](auto all) { return out_of_line(bars, all, x, in, out, from, to, seen); });
  };
  const auto every_bars = [&]<class... Found>(R x, std::size_t from, std::size_t to, unsigned mask, Found&... found) {
    window_watch::Seen* seen = nullptr;
    ((seen = &found), ...);
    if constexpr (N == 1) {
      switch (watch_of::span<W>(x, 0)) {
        case 1: return fresh_bars(std::integral_constant<std::uint64_t, 1>{}, x, from, to, mask, seen);
        case 2: return fresh_bars(std::integral_constant<std::uint64_t, 2>{}, x, from, to, mask, seen);
        case 3: return fresh_bars(std::integral_constant<std::uint64_t, 3>{}, x, from, to, mask, seen);
        default: break;
      }
    }
    return fresh_bars(any_span, x, from, to, mask, seen);
  };
  const auto fresh_bar = [&](R x, std::size_t t, unsigned mask) {
    return fresh_bars(any_span, x, t, t + 1, mask, nullptr);
  };
  *record = window_watch::drive(decisions.chunks, *record, plain, every_bars, fresh_bar);
  decisions.keep(&record);
}

// A pair of lanes' taps and lines side by side (in[i][g], out[k][g]), each
// lane's taps as its decisions read them, and whether both store every line.
template <std::size_t Taps, std::size_t Lines>
struct LanePair {
  std::array<std::array<const double*, 2>, Taps> in;
  std::array<std::array<double*, 2>, Lines> out;
  std::array<std::array<const double*, Taps>, 2> at;
  bool every = true;

  static LanePair of(const std::array<const double*, Taps>* taps, const std::array<double*, Lines>* lines,
                 const std::size_t* lanes) {
    LanePair p;
    for (std::size_t g = 0; g < 2; ++g) {
      const std::size_t j = lanes[g];
      p.at[g] = taps[j];
      for (std::size_t i = 0; i < Taps; ++i) p.in[i][g] = taps[j][i];
      for (std::size_t k = 0; k < Lines; ++k) {
        p.out[k][g] = lines[j][k];
        p.every = p.every && p.out[k][g] != nullptr;
      }
    }
    return p;
  }
};

template <class W, bool Every, std::uint64_t Span, class Rec, class Src, class Dst, class Step, class Like,
          class... Found>
Rec fresh_pair_bars(Rec r, const Src src, const Dst dst, std::size_t from, std::size_t to, Step& step,
                    const Like like, unsigned fresh, Found&... seen);

// Bar t of a pair of lanes after which the windows in `fresh` take their
// sums afresh: where both lanes take the same windows afresh and their
// windows are alike (`alike_lanes`, `like` lane 0's record), over the pair
// at once as a window summed afresh at every bar is; else lane by lane
// (`careful`). Sparse series and bars without a trade bring such bars every
// few bars, in every lane at once.
template <class W, template <class> class R, std::size_t N, class Src, class Dst, class Step>
[[gnu::always_inline]] inline R<Lanes<2>> fresh_bar(R<Lanes<2>> s, const Src& in, const Dst& out,
                                                    R<double>* const* records, std::size_t t, unsigned fresh,
                                                    Step& step, bool every, bool alike_lanes,
                                                    const R<double>& like) {
  if constexpr (FreshInPairs<W, R, std::tuple_size_v<Src>>) {
    const unsigned mine = fresh & ((1u << N) - 1);
    if (alike_lanes && fresh >> N == mine)
      return with_every<std::tuple_size_v<Dst>>(every, [&](auto all) {
        return fresh_pair_bars<W, decltype(all)::value, 0>(s, in, out, t, t + 1, step, like, mine);
      });
  }
  return careful<W, R, N>(s, in, out, records, t, fresh, step);
}

// A pair of lanes, neither with a window summed afresh at every bar
// (`watched` runs those alone over double): the bars between those its
// decisions name as `walk` runs them, and at those the bar stepped and the
// lanes' windows taken afresh (`careful`).
template <class W, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void group(const std::array<const double*, Taps>* taps, const std::array<double*, Lines>* lines,
           R<double>* const* records, const std::size_t* lanes, std::size_t run, Step& step,
           window_watch::Chunks::Script* record = nullptr, const window_watch::Chunks::Script* replay = nullptr) {
  constexpr std::size_t N = watch_of::windows<W>(), G = 2;
  const auto [in, out, at, every] = LanePair<Taps, Lines>::of(taps, lines, lanes);
  Decisions<W, G, N, Taps, R<double>> decisions(at, records, run);
  static_assert(LaneDecisions<decltype(decisions), G, N>);
  decisions.chunks.record(record);
  decisions.chunks.replay(replay);
  const R<double> like = *records[0];
  bool pairs_alike = false;
  if constexpr (FreshInPairs<W, R, Taps>) pairs_alike = alike<W>(like, *records[1]);
  using P = R<Lanes<G>>;
  // Where the windows read a tap's values, the pair's loop finds their
  // scale as it reads them, and passes its record on the way (Passed).
  Passed<P> passed;
  const auto slide = [&]<class... Seen>(P x, std::size_t from, std::size_t to, Seen&... seen) {
    if constexpr (sizeof...(Seen) == 1 && !std::is_void_v<FinderOf<W, Taps>>)
      return with_every<Lines>(every, [&](auto all) {
        return pair_bars_seen<decltype(all)::value, FinderOf<W, Taps>>(x, in, out, from, to, step, seen..., &passed);
      });
    else
      return with_every<Lines>(every, [&](auto all) { return pair_bars<decltype(all)::value>(x, in, out, from, to, step); });
  };
  const auto every_bars = [](P x, std::size_t, std::size_t, unsigned) {
    ORVIK_ASSERT(false, "a paired lane's window summed afresh at every bar");
    return x;
  };
  const auto fresh = [&](P x, std::size_t t, unsigned mask) {
    return fresh_bar<W, R, N>(x, in, out, records, t, mask, step, every, pairs_alike, like);
  };
  // A chunk through its events: from the record its first run passed last
  // before the first of them.
  const auto again = [&](P x, const window_watch::Chunk& c, std::span<const window_watch::Event> events) {
    std::size_t t = c.from;
    if constexpr (!std::is_void_v<FinderOf<W, Taps>>)
      if (!events.empty()) std::tie(x, t) = passed.resume(x, c.from, events.front().bar, [](const P& r) { return r; });
    return window_watch::events_from(x, t, c, events, slide, every_bars, fresh);
  };
  P s = window_watch::drive(decisions.chunks, gather<G, R>(records), Overloads{slide, again}, every_bars, fresh);
  scatter<G, R>(s, records);
  decisions.keep(records);
}

// Bars [from, to) of a pair of lanes alike `like`, each the step and then the
// windows in `fresh` (the same in both lanes) taken afresh over the pair;
// every line stored where Every. Out of line, the record in and out by
// value, as pair_bars.
template <class W, bool Every, std::uint64_t Span, class Rec, class Src, class Dst, class Step, class Like,
          class... Found>
[[gnu::noinline, gnu::flatten]] Rec fresh_pair_bars(Rec r, const Src src, const Dst dst, const std::size_t from,
                                                    const std::size_t to, Step& step, const Like like,
                                                    const unsigned fresh, Found&... seen) {
  constexpr std::size_t Taps = std::tuple_size_v<Src>, Lines = std::tuple_size_v<Dst>;
  using T = Lanes<2>;
  // Where W tells what its windows take in from a bar's taps, their scale
  // in each lane (the pair's bar holds lane 0's in its first half).
  using Finder = FinderOf<W, Taps>;
  constexpr bool finds = sizeof...(Found) == 1 && !std::is_void_v<Finder>;
  [[maybe_unused]] std::conditional_t<finds, Finder, NoTap> finder;
  // The windows' span known here (windows of 1, 2 or 3 values, all alike):
  // their fresh sums are unrolled (window_watch::afresh_each). Each window's told
  // apart, not in a loop, which would hide the span until after the unroll.
  if constexpr (Span != 0)
    [&]<std::size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
      ((watch_of::span<W>(like, K) != Span ? __builtin_unreachable() : void()), ...);
    }(std::make_index_sequence<watch_of::windows<W>()>{});
  const auto bars = [&]<bool Whole>(std::bool_constant<Whole>) __attribute__((always_inline)) {
    for (std::size_t t = from; t < to; ++t) {
      std::array<PairTap, Taps> at;
#pragma GCC unroll 16
      for (std::size_t i = 0; i < Taps; ++i) at[i] = {src[i][0] + t, src[i][1] + t};
      const Rec prior = r;
      std::array<T, Taps> x;
#pragma GCC unroll 16
      for (std::size_t i = 0; i < Taps; ++i) x[i].p[0] = v2d{src[i][0][t], src[i][1][t]};
      if constexpr (finds) finder(x);
      if constexpr (!Whole) step(r, x);
      const auto v = watch_of::refresh<W>(r, prior, at, fresh, like);
#pragma GCC unroll 16
      for (std::size_t k = 0; k < Lines; ++k)
        for (std::size_t g = 0; g < 2; ++g)
          if (Every || dst[k][g] != nullptr) dst[k][g][t] = v[k].p[0][g];
    }
  };
  with_whole<W>(fresh, bars);
  if constexpr (finds) (finder.into(seen, 2), ...);
  return r;
}

// A pair of lanes alike whose windows include some summed afresh at every
// bar: those bars as fresh_pair_bars takes them, while both lanes' windows
// summed afresh at every bar are all they sum so (until a NaN taken in stops
// one); the other bars the decisions name, and those where the lanes part,
// as `group` takes a bar after which a window is taken afresh (`careful`).
template <class W, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void fresh_group(const std::array<const double*, Taps>* taps, const std::array<double*, Lines>* lines,
                 R<double>* const* records, const std::size_t* lanes, std::size_t run, Step& step) {
  constexpr std::size_t N = watch_of::windows<W>(), G = 2;
  const auto [in, out, at, every] = LanePair<Taps, Lines>::of(taps, lines, lanes);
  const R<double> like = *records[0];
  unsigned mine = 0;
  for (std::size_t k = 0; k < N; ++k)
    if (watch_of::span<W>(like, k) <= window_watch::kShort) mine |= 1u << k;
  const unsigned both = mine | (mine << N);
  // The span every window shares, where they share one (else 0).
  std::uint64_t span = watch_of::span<W>(like, 0);
  for (std::size_t k = 1; k < N; ++k)
    if (watch_of::span<W>(like, k) != span) span = 0;
  Decisions<W, G, N, Taps, R<double>> decisions(at, records, run);
  static_assert(LaneDecisions<decltype(decisions), G, N>);
  using P = R<Lanes<G>>;
  const auto plain = [&]<class... Found>(P x, std::size_t from, std::size_t to, Found&... seen) {
    if constexpr (sizeof...(Found) == 1 && !std::is_void_v<FinderOf<W, Taps>>)
      return with_every<Lines>(every, [&](auto all) {
        return pair_bars_seen<decltype(all)::value, FinderOf<W, Taps>>(x, in, out, from, to, step, seen...,
                                                                        static_cast<Passed<P>*>(nullptr));
      });
    else
      return with_every<Lines>(every, [&](auto all) { return pair_bars<decltype(all)::value>(x, in, out, from, to, step); });
  };
  const auto every_bars = [&]<class... Found>(P x, std::size_t from, std::size_t to, unsigned mask, Found&... seen) {
    if (mask == both)
      return with_every<Lines>(every, [&](auto all) {
        constexpr bool All = decltype(all)::value;
        switch (span) {
          case 1: return fresh_pair_bars<W, All, 1>(x, in, out, from, to, step, like, mine, seen...);
          case 2: return fresh_pair_bars<W, All, 2>(x, in, out, from, to, step, like, mine, seen...);
          case 3: return fresh_pair_bars<W, All, 3>(x, in, out, from, to, step, like, mine, seen...);
          default: return fresh_pair_bars<W, All, 0>(x, in, out, from, to, step, like, mine, seen...);
        }
      });
    for (std::size_t t = from; t < to; ++t) x = careful<W, R, N>(x, in, out, records, t, mask, step);
    return x;
  };
  const auto fresh = [&](P x, std::size_t t, unsigned mask) {
    return fresh_bar<W, R, N>(x, in, out, records, t, mask, step, every, true, like);
  };
  P s = window_watch::drive(decisions.chunks, gather<G, R>(records), plain, every_bars, fresh);
  scatter<G, R>(s, records);
  decisions.keep(records);
}

}  // namespace detail

// Lanes whose windows are all decided ahead run in pairs, as `walk` runs
// them; a lane with a window summed afresh at every bar, a lane left over
// and the lane of a group of one run alone over double (a step rounds alike
// over double and over lanes), where the bar and its sums taken afresh are
// one loop (or the description's own, `alone`, for a window summed afresh
// at every bar). No group of one over Lanes<1>: it would be the same loops
// compiled again. A description that runs each lane alone (EachLane) has
// every lane so, and no pair's path compiled.
template <class W, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void watched(const TapList<K, Taps>& taps, const LineList<K, Lines>& lines, std::span<R<double>* const, K> states,
             std::size_t run, Step&& step) {
  static_assert(Watches<W, R<double>, Taps, Lines>,
                "a watched walk's description gives magnitude, span and refresh, and its record its watches");
  constexpr std::size_t N = watch_of::windows<W>();
  if constexpr (EachLane<W>) {
    // No pair's path compiled: every lane alone.
    for (std::size_t j = 0; j < K; ++j)
      detail::each_lane<W>(taps[j], lines[j], states[j], run, step, detail::reads_first(taps, j));
  } else {
    std::array<std::size_t, K> paired, fresh;
    std::size_t pairs = 0, fresh_lanes = 0;
    for (std::size_t j = 0; j < K; ++j) {
      bool every_bar = false;
      for (std::size_t k = 0; k < N; ++k)
        every_bar = every_bar || watch_of::span<W>(*states[j], k) <= window_watch::kShort;
      if constexpr (RunsAlone<W, R<double>, Taps, Lines>)
        if (every_bar || AlwaysAlone<W>) {
          if constexpr (RunsAloneCold<W, R<double>, Taps, Lines>)
            W::alone(*states[j], taps[j], lines[j], run, detail::reads_first(taps, j));
          else
            W::alone(*states[j], taps[j], lines[j], run);
          continue;
        }
      // Lanes whose bars may run four at a time run alone; the others in
      // pairs alike.
      if constexpr (K > 1 && FreshInPairs<W, R, Taps> && !OverBars<W>)
        if (every_bar) {
          fresh[fresh_lanes++] = j;
          continue;
        }
      if (every_bar || K == 1) detail::each_lane<W>(taps[j], lines[j], states[j], run, step, detail::reads_first(taps, j));
      else paired[pairs++] = j;
    }
    // Lanes with a window summed afresh at every bar, in pairs of lanes alike;
    // the rest alone (none where the lanes run such bars four at a time, and
    // then the pairs' path is not compiled).
    if constexpr (K > 1 && FreshInPairs<W, R, Taps> && !OverBars<W>) {
      std::array<bool, K> taken{};
      for (std::size_t a = 0; a < fresh_lanes; ++a) {
        if (taken[a]) continue;
        taken[a] = true;
        const std::size_t j = fresh[a];
        std::size_t b = a + 1;
        while (b < fresh_lanes && (taken[b] || !alike<W>(*states[j], *states[fresh[b]]))) ++b;
        if (b == fresh_lanes) {
          detail::each_lane<W>(taps[j], lines[j], states[j], run, step, detail::reads_first(taps, j));
          continue;
        }
        taken[b] = true;
        const std::array<std::size_t, 2> two{j, fresh[b]};
        R<double>* const records[2] = {states[j], states[fresh[b]]};
        detail::fresh_group<W>(taps.data(), lines.data(), records, two.data(), run, step);
      }
    }
    if (pairs % 2 == 1) {
      const std::size_t j = paired[--pairs];
      detail::each_lane<W>(taps[j], lines[j], states[j], run, step, detail::reads_first(taps, j));
    }
    if constexpr (K > 1) {
      // Pairs whose lanes read the same series as the first pair's, window
      // for window alike and from the same watch (option sets of one series
      // that differ only where no window looks), take the first pair's
      // decisions as it took them.
      const auto same_decisions = [&](const std::size_t* a, const std::size_t* b) {
        for (std::size_t g = 0; g < 2; ++g) {
          if (taps[a[g]] != taps[b[g]]) return false;
          for (std::size_t k = 0; k < N; ++k)
            if (watch_of::key<W>(*states[a[g]], k) != watch_of::key<W>(*states[b[g]], k)) return false;
        }
        return true;
      };
      std::array<bool, K> replays{};
      bool any = false;
      if constexpr (K > 2)
        for (std::size_t p = 2; p < pairs; p += 2) any = (replays[p] = same_decisions(&paired[0], &paired[p])) || any;
      window_watch::Chunks::Script script;
      for (std::size_t p = 0; p < pairs; p += 2) {
        R<double>* const records[2] = {states[paired[p]], states[paired[p + 1]]};
        detail::group<W>(taps.data(), lines.data(), records, &paired[p], run, step, p == 0 && any ? &script : nullptr,
                         replays[p] ? &script : nullptr);
      }
    }
  }
}

// The decisions of G lanes' windows described by W, as the walks above take
// them (window g * windows + k lane g's window k, `chunks` handed to
// window_watch::drive), for a kernel that drives its own loop of the lanes
// through them (hma_simd::inner_four); `ahead` where it cannot run a chunk
// again. `keep` leaves each lane's watches after the run in its record.
template <class W, std::size_t G, std::size_t Taps, class R>
  requires Decides<W, R, Taps> && detail::LaneDecisions<detail::Decisions<W, G, watch_of::windows<W>(), Taps, R>, G,
                                                        watch_of::windows<W>()>
using Decisions = detail::Decisions<W, G, watch_of::windows<W>(), Taps, R>;

// The bars `watched` would take afresh, for a kernel that steps its lanes'
// bars itself (in blocks of its own that the walks above cannot take): G
// lanes of records `records` whose taps are `at`, their windows described
// by W as `watched` takes it but for refresh, which the kernel does itself.
// Each chunk is decided before the kernel runs it. Bars are asked for in
// order; `keep` leaves each lane's watches after the run in its record.
template <class W, std::size_t G, std::size_t Taps, class R>
  requires Decides<W, R, Taps>
class Decided {
 public:
  Decided(const std::array<std::array<const double*, Taps>, G>& at, R* const* records, std::size_t run)
      : decisions_(at, records, run, true) {}

  // Whether bars t .. t + n - 1 slide and no window is taken afresh.
  bool plain(std::size_t t, std::size_t n) {
    reach(t);
    if (c_.every != 0 || t + n > c_.to) return false;
    while (event_ < events_.size() && events_[event_].bar < t) every_ = events_[event_++].every;
    if (c_.due != 0 && t + n >= c_.to) return false;
    return event_ == events_.size() || events_[event_].bar >= t + n;
  }
  // The windows (bit g * windows + k: lane g's window k) taken afresh after
  // bar t.
  unsigned fresh(std::size_t t) {
    reach(t);
    unsigned every = c_.every;
    if (!settled_) {
      while (event_ < events_.size() && events_[event_].bar < t) every_ = events_[event_++].every;
      every = every_;
      if (event_ < events_.size() && events_[event_].bar == t) return events_[event_].every | events_[event_].fresh;
      return every;
    }
    return every | (t + 1 == c_.to ? c_.due : 0u);
  }
  void keep(R* const* records) {
    while (next()) {
    }
    decisions_.keep(records);
  }

 private:
  bool next() {
    if (!decisions_.chunks.next(c_)) {
      c_ = {c_.to, static_cast<std::size_t>(-1) >> 1, 0, 0, true};
      settled_ = true;
      return false;
    }
    settled_ = decisions_.chunks.settled(c_);
    events_ = settled_ ? std::span<const window_watch::Event>{} : decisions_.chunks.events(c_);
    event_ = 0;
    every_ = c_.every;
    return true;
  }
  void reach(std::size_t t) {
    while (t >= c_.to)
      if (!next()) return;
  }
  detail::Decisions<W, G, watch_of::windows<W>(), Taps, R> decisions_;
  static_assert(detail::LaneDecisions<decltype(decisions_), G, watch_of::windows<W>()>);
  window_watch::Chunk c_{};
  bool settled_ = true;
  std::span<const window_watch::Event> events_;
  std::size_t event_ = 0;
  unsigned every_ = 0;
};

// The decisions own_loop builds: G lanes of B windows, lane g's magnitudes
// read(g), for a kernel that hands window_watch::drive a loop of its own
// (one that takes a chunk and its events at once: window_history's pass).
template <class Read, std::size_t G, std::size_t B>
  requires detail::LaneReading<std::invoke_result_t<Read&, std::size_t>>
using OwnDecisions = detail::Decisions<detail::Readings<std::invoke_result_t<Read&, std::size_t>>, G, B, 0, void>;

// The rule for G lanes that a kernel steps together in a loop of its own
// (a pass over their typical prices, a ring written as it is read), which
// neither a step over taps nor a block of bars asked ahead (Decided) can
// take: B windows a lane, window g * B + k lane g's window k, of span(g, k)
// values, its watch watch(g, k), where it is left after the run; its
// magnitudes read(g), one reading for a lane's windows, whose scale the
// decision then finds once (window_watch::Values, or a reading such as
// window_watch::of gives). plain and careful as window_watch::run takes
// them, bit g * B + k of careful's mask lane g's window k.
template <std::size_t G, std::size_t B = 1, window_watch::Order O = window_watch::Order::ahead, class S,
          class WatchOf, class SpanOf, class Read, class Plain, class Careful>
  requires std::is_same_v<std::invoke_result_t<WatchOf&, std::size_t, std::size_t>, window_watch::Watch&> &&
           std::is_invocable_r_v<std::uint64_t, SpanOf&, std::size_t, std::size_t> &&
           detail::LaneReading<std::invoke_result_t<Read&, std::size_t>> &&
           std::is_invocable_r_v<S, Plain&, S, std::size_t, std::size_t> &&
           (std::is_invocable_r_v<S, Careful&, S, std::size_t, unsigned> ||
            std::is_invocable_r_v<S, Careful&, S, std::size_t, std::size_t, unsigned>)
S own_loop(S s, WatchOf&& watch, SpanOf&& span, std::size_t run, Read&& read, Plain&& plain, Careful&& careful) {
  using D = OwnDecisions<Read, G, B>;
  static_assert(detail::LaneDecisions<D, G, B>);
  D decisions(read, watch, span, run, O == window_watch::Order::ahead);
  std::array<window_watch::Watch*, G * B> watches;
  for (std::size_t i = 0; i < G * B; ++i) watches[i] = &watch(i / B, i % B);
  return window_watch::detail::chunks_of(decisions.chunks, s, watches, plain, careful);
}

// The same walk lane by lane, the step over double on each lane's own
// record: for recurrences whose every bar is a std::fma (one per lane, as
// there is no vector fused multiply-add on baseline x86-64), a pair of lanes
// only adds the shuffles in and out of it; one lane keeps its value in a
// register.
template <std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void walk_each(const TapList<K, Taps>& taps, const LineList<K, Lines>& lines, std::span<R<double>* const, K> states,
               std::size_t run, Step&& step) {
  for (std::size_t j = 0; j < K; ++j) {
    const std::array<const double*, Taps> in = taps[j];
    const std::array<double*, Lines> out = lines[j];
    // The store of every line, or a null test per line and bar: decided once.
    const bool every = std::ranges::none_of(out, [](const double* o) { return o == nullptr; });
    *states[j] = detail::with_every<Lines>(
        every, [&](auto all) { return detail::lane_bars<decltype(all)::value>(*states[j], in, out, 0, run, step); });
  }
}

// Lane j's tap on input series `series`, `back` bars before the run's first
// bar, for lanes whose input windows hold `lookback(j)` values before the run.
template <std::size_t K, std::size_t Taps, class At>
TapList<K, Taps> taps_of(road_train::LaneInputs<K> inputs, At&& at) {
  TapList<K, Taps> t{};
  for (std::size_t j = 0; j < K; ++j)
    for (std::size_t i = 0; i < Taps; ++i) t[j][i] = at(j, i, inputs[j]);
  return t;
}

// Every lane's output lines at the run's first cell; null where a line has
// no cell in this run (unselected, or shorter than line 0).
template <std::size_t K, std::size_t Lines>
LineList<K, Lines> lines_of(road_train::LaneOutputs<K> outputs) {
  LineList<K, Lines> l{};
  for (std::size_t j = 0; j < K; ++j)
    for (std::size_t k = 0; k < Lines; ++k) l[j][k] = outputs[j][k].empty() ? nullptr : outputs[j][k].data();
  return l;
}

// The run of a group: the cells of lane 0's line 0 (every lane of a group
// shares it).
template <std::size_t K>
std::size_t run_of(road_train::LaneOutputs<K> outputs) {
  return outputs[0][0].size();
}

// The watched walk of the option lanes whose driver takes them a pair at a
// time (road_train::ByPairs). lane_walk::watched lets pairs of one call that
// read one series through windows alike, from the same watch, take the first
// pair's decisions as it took them (window_watch::Chunks::Script); a driver
// by pairs calls it once a pair, so no pair had another to follow, and each
// found its windows' scale again as it read the series and decided every
// chunk again. `Replays`, kept by such a driver for one batch call, holds
// the decisions of the last pair it walked, and hands them to the next pair
// of the call where that pair reads the same bars of the same series through
// the same spans from the same watches (equal option sets, or sets that
// differ only in what no window looks at): the decisions read nothing else,
// so the pair's bits are those it would decide itself.
template <std::size_t Taps>
class Replays {
 public:
  // lane_walk::watched over a pair of lanes (or one), the pair taking the
  // last pair's decisions where they are its own.
  template <class W, std::size_t K, template <class> class R, std::size_t Lines, class Step>
  void watched(const TapList<K, Taps>& taps, const LineList<K, Lines>& lines, std::span<R<double>* const, K> states,
               std::size_t run, Step&& step) {
    if constexpr (K != 2 || EachLane<W> || AlwaysAlone<W>) {
      lane_walk::watched<W, K, R>(taps, lines, states, run, step);
    } else {
      constexpr std::size_t N = watch_of::windows<W>();
      // A lane with a window summed afresh at every bar goes as
      // lane_walk::watched takes it (alone, or in pairs of such lanes).
      for (std::size_t g = 0; g < 2; ++g)
        for (std::size_t k = 0; k < N; ++k)
          if (watch_of::span<W>(*states[g], k) <= window_watch::kShort) {
            lane_walk::watched<W, K, R>(taps, lines, states, run, step);
            return;
          }
      Key key{taps, run, {}};
      for (std::size_t g = 0; g < 2; ++g)
        for (std::size_t k = 0; k < N; ++k) key.windows[g * N + k] = watch_of::key<W>(*states[g], k);
      const bool replay = recorded_ && key == key_;
      if (!replay) {
        script_.steps.clear();
        script_.events.clear();
        key_ = key;
      }
      R<double>* const records[2] = {states[0], states[1]};
      static constexpr std::size_t lanes[2] = {0, 1};
      static_assert(2 * N <= window_watch::Chunks::kMost);
      detail::group<W>(taps.data(), lines.data(), records, lanes, run, step, replay ? nullptr : &script_,
                       replay ? &played_ : nullptr);
      if (!replay) merge(script_, played_);
      recorded_ = true;
    }
  }

 private:
  // The decisions recorded, each stretch of chunks that slid every window
  // and settled at once handed out as one chunk (ending with the last one's
  // drift refresh, if due): a pair that takes them runs its loop once over
  // the stretch, where the pair that decided them ran it a chunk at a time
  // to look at each. A loop's bars are the same however its run is cut.
  static void merge(const window_watch::Chunks::Script& from, window_watch::Chunks::Script& to) {
    to.steps.clear();
    to.events = from.events;
    to.watches = from.watches;
    const auto slides = [](const window_watch::Chunks::Script::Step& s) { return s.settled && s.chunk.every == 0; };
    for (const auto& s : from.steps) {
      if (slides(s) && !to.steps.empty()) {
        auto& last = to.steps.back();
        if (slides(last) && last.chunk.due == 0 && last.chunk.to == s.chunk.from) {
          last.chunk.to = s.chunk.to;
          last.chunk.due = s.chunk.due;
          continue;
        }
      }
      to.steps.push_back(s);
    }
  }

  // What a pair's decisions read: its taps, its run, and each window's
  // (watch_of::key, as watched compares the pairs of one call).
  struct Key {
    TapList<2, Taps> taps{};
    std::size_t run = 0;
    std::array<watch_of::Key, window_watch::Chunks::kMost> windows{};  // window g * N + k: lane g's window k
    bool operator==(const Key&) const = default;
  };
  bool recorded_ = false;
  Key key_;
  window_watch::Chunks::Script script_;  // as the last pair that decided took them
  window_watch::Chunks::Script played_;  // the same, merged, for the pairs that follow it
};

}  // namespace orvik::indicators::simd_indicators::lane_walk
