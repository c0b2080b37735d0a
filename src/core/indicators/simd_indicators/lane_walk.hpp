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
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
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

// Bars t and t + 1 of a pair of lanes as the walks take them: one 16-byte
// load holds a lane's two bars, two shuffles turn two lanes' loads into a
// pair per bar, and the same back for the stores.
template <bool Every, class Rec, class Src, class Dst, class Step>
[[gnu::always_inline]] inline void two_bars(Rec& r, const Src& src, const Dst& dst, std::size_t t, Step& step) {
  constexpr std::size_t Taps = std::tuple_size_v<Src>, Lines = std::tuple_size_v<Dst>;
  std::array<Lanes<2>, Taps> now, next;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < Taps; ++i)
    transpose(Lanes<2>::load(src[i][0] + t).p[0], Lanes<2>::load(src[i][1] + t).p[0], now[i].p[0], next[i].p[0]);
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
// through fma_target's dispatch) flattens its bar loop for the same reason,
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
    // The record, the pointers and the run are passed by value, as
    // parameters: by reference, or captured (a flattened loop is mostly a
    // function of its own, its captures read through the closure), they
    // would live in memory, every store of an output forcing them to be
    // reloaded (a double store may alias a vector of doubles, or the run).
    auto bars = [&step]<bool Every>(R<T> r, const auto src, const auto dst, const std::size_t run)
        __attribute__((flatten)) {
      std::size_t t = 0;
      if constexpr (G == 2) {
        for (; t + 2 <= run; t += 2) detail::two_bars<Every>(r, src, dst, t, step);
      }
      for (; t < run; ++t) {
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
    };
    s = every ? bars.template operator()<true>(s, in, out, run) : bars.template operator()<false>(s, in, out, run);
    scatter<G, R>(s, states.data() + j);
  }
}

// The walk of a kernel whose lanes forget a large value once it has left
// their windows (window_watch.hpp): each lane of the pair keeps a tracker per
// window, which settles four bars at a time from the magnitudes of what they
// take in; four bars a tracker cannot settle are stepped one at a time, and a
// lane whose tracker says so at a bar has that window's sums taken afresh
// there, its cells of that bar rewritten. A description W of the kernel's
// windows (a compile error where it does not fit), for one window:
//   template <class T> static T magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t);
//     what the bar `t` bars after the one the taps `at` point at takes into
//     the sums: a double, or a Quad of it and the three bars after it (read
//     only the taps it needs: restarting a tracker asks it of every bar of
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
// fields(): the trackers are scalar, one a lane. For several windows
// (`static constexpr std::size_t windows`), magnitude and span take the
// window's index as a last argument, refresh a mask of the windows to take
// afresh, and the record keeps `watches`, one a window. A description may
// name the taps its magnitude reads,
//   static constexpr std::array<std::size_t, M> reads;
// lanes all of whose taps named there point at the same values (the option
// lanes of one series) then take in the same magnitudes, and the walk finds
// a block's least and largest magnitude once for all of them
// (window_watch::Range) in place of a sweep by every lane: worth it where a
// bar's step costs little beside the sweep.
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
std::uint64_t span(const R& r, std::size_t k) {
  if constexpr (windows<W>() == 1) return W::span(r);
  else return W::span(r, k);
}
template <class W, class R, std::size_t Taps>
auto refresh(R& after, const R& before, const std::array<const double*, Taps>& at, unsigned fresh) {
  if constexpr (windows<W>() == 1) return W::refresh(after, before, at);
  else return W::refresh(after, before, at, fresh);
}
template <class W, class R>
window_watch::Watch& watch(R& r, std::size_t k) {
  if constexpr (windows<W>() == 1) return r.watch;
  else return r.watches[k];
}

}  // namespace watch_of

// The magnitude most descriptions watch: what the first tap brings in, at
// bar t (over double) or at bars t .. t + 3 (over a Quad).
template <class T, std::size_t Taps>
[[gnu::always_inline]] inline T entering_magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t) {
  if constexpr (std::is_same_v<T, double>) return std::fabs(at[0][t]);
  else return numeric::abs(T::load(at[0] + t));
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

template <class W, class R, std::size_t Taps, std::size_t Lines>
concept Watches = reads_taps<W, Taps>() &&
                  requires(R& r, const R& c, const std::array<const double*, Taps>& at, std::ptrdiff_t t) {
  { watch_of::magnitude<W, double>(at, t, 0) } -> std::same_as<double>;
  { watch_of::magnitude<W, numeric::Quad>(at, t, 0) } -> std::same_as<numeric::Quad>;
  { watch_of::span<W>(c, 0) } -> std::convertible_to<std::uint64_t>;
  { watch_of::refresh<W>(r, c, at, 1u)[Lines - 1] } -> std::convertible_to<double>;
  requires std::tuple_size_v<decltype(watch_of::refresh<W>(r, c, at, 1u))> >= Lines;
  { watch_of::watch<W>(r, 0) } -> std::same_as<window_watch::Watch&>;
};

namespace detail {

// f(i) for i = 0 .. N - 1, i a constant: a pair's trackers indexed by a loop
// variable would live in memory.
template <std::size_t N, class F>
[[gnu::always_inline]] inline void each_of(F&& f) {
  [&]<std::size_t... i>(std::index_sequence<i...>) __attribute__((always_inline)) {
    (f(std::integral_constant<std::size_t, i>{}), ...);
  }(std::make_index_sequence<N>{});
}

// Lane g's taps at bar t.
template <std::size_t G, std::size_t Taps>
inline std::array<const double*, Taps> lane_at(const std::array<std::array<const double*, G>, Taps>& src,
                                               std::size_t g, std::size_t t) {
  std::array<const double*, Taps> at;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < Taps; ++i) at[i] = src[i][g] + t;
  return at;
}

// The magnitude of what lane g takes into window k at bar t (over double) or
// at bars t .. t + 3 (over a Quad).
template <class W, class T, std::size_t G, std::size_t Taps>
[[gnu::always_inline]] inline T magnitude_at(const std::array<std::array<const double*, G>, Taps>& src, std::size_t g,
                                             std::size_t k, std::ptrdiff_t t) {
  // Unrolled: as a loop GCC copies every tap to the stack for each magnitude
  // a block's sweep asks, where the description reads one or two of them.
  std::array<const double*, Taps> at;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < Taps; ++i) at[i] = src[i][g];
  return watch_of::magnitude<W, T>(at, t, k);
}

// Bars [from, to) of a pair, one at a time: each stepped as walk steps it;
// then each tracker in `asks` (bit g * N + k: lane g's window k, which did
// not settle them) is asked, and a lane's windows are taken afresh where
// theirs say so. Out of line, the record and the trackers in and out by
// value, so that the walk keeps them in registers.
template <class W, bool Every, std::size_t G, template <class> class R, std::size_t N, class Src, class Dst,
          class Step>
[[gnu::noinline, gnu::flatten]] std::pair<R<Lanes<G>>, std::array<window_watch::Tracker, G * N>> careful(
    R<Lanes<G>> r, std::array<window_watch::Tracker, G * N> tr, const Src src, const Dst dst,
    R<double>* const* records, std::size_t from, std::size_t to, unsigned asks, const Step& step) {
  using T = Lanes<G>;
  constexpr std::size_t Taps = std::tuple_size_v<Src>, Lines = std::tuple_size_v<Dst>;
  for (std::size_t t = from; t < to; ++t) {
    std::array<T, Taps> x;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < Taps; ++i) {
      if constexpr (G == 1) x[i] = T::splat(src[i][0][t]);
      else x[i].p[0] = v2d{src[i][0][t], src[i][1][t]};
    }
    const R<Lanes<G>> prior = r;
    const std::array<T, Lines> v = step(r, x);
    for (std::size_t k = 0; k < Lines; ++k)
      for (std::size_t g = 0; g < G; ++g)
        if (Every || dst[k][g] != nullptr) dst[k][g][t] = v[k].p[0][g];
    for (std::size_t g = 0; g < G; ++g) {
      unsigned fresh = 0;
      for (std::size_t k = 0; k < N; ++k)
        if ((asks >> (g * N + k)) & 1u)
          fresh |= static_cast<unsigned>(tr[g * N + k].enter(magnitude_at<W, double>(src, g, k, t),
                                                              static_cast<std::int64_t>(t)))
                   << k;
      if (fresh == 0) continue;
      // The pair's records apart, copies of the lanes' own for what they
      // keep outside their fields.
      R<double> lanes[2] = {*records[0], *records[G - 1]}, before[2] = {*records[0], *records[G - 1]};
      R<double>* const parts[2] = {&lanes[0], &lanes[G - 1]};
      R<double>* const prior_parts[2] = {&before[0], &before[G - 1]};
      scatter<G, R>(r, parts);
      R<Lanes<G>> prior_copy = prior;
      scatter<G, R>(prior_copy, prior_parts);
      const auto values = watch_of::refresh<W>(lanes[g], before[g], lane_at<G, Taps>(src, g, t), fresh);
      for (std::size_t k = 0; k < Lines; ++k)
        if (dst[k][g] != nullptr) dst[k][g][t] = values[k];
      r = gather<G, R>(parts);
      for (std::size_t k = 0; k < N; ++k) {
        if (!((fresh >> k) & 1u)) continue;
        window_watch::Tracker& w = tr[g * N + k];
        const auto first = static_cast<std::ptrdiff_t>(t) - (w.span() - 1);
        w.restart(static_cast<std::int64_t>(t),
                  [&](std::int64_t b) { return magnitude_at<W, double>(src, g, k, first + b); });
      }
    }
  }
  return {r, tr};
}

// One object per description, whose address tells its ranges from others.
template <class W>
inline constexpr char kKindOf = 0;

// Where every lane's taps named by W::reads point at the same values, the
// least and largest magnitude of each window (N a lane) over each block of 64
// bars of the run, block b's window k at b * N + k: found once for the run
// where the batch engine holds its SharedRanges (the first pair of option
// lanes finds them, the others read them), else in `own` for these lanes;
// null where the lanes do not share them.
template <class W, std::size_t N, std::size_t K, std::size_t Taps>
const window_watch::Range* shared_ranges(const TapList<K, Taps>& taps, std::size_t run,
                                         std::vector<window_watch::Range>& own) {
  if constexpr (requires { W::reads; }) {
    static_assert(W::reads.size() <= std::tuple_size_v<window_watch::SharedRanges::Key::At>,
                  "a description reads at most four taps for its magnitude");
    constexpr auto kBlock = static_cast<std::size_t>(window_watch::Tracker::kBlock);
    if (run < kBlock) return nullptr;
    bool alike = true;
    for (std::size_t j = 1; j < K; ++j)
      for (const std::size_t i : W::reads) alike = alike && taps[j][i] == taps[0][i];
    if (!alike) return nullptr;
    window_watch::SharedRanges::Key key{.kind = &kKindOf<W>, .run = run};
    for (std::size_t r = 0; r < W::reads.size(); ++r) key.at[r] = taps[0][W::reads[r]];
    window_watch::SharedRanges* const run_wide = window_watch::SharedRanges::current();
    if (run_wide != nullptr)
      if (const auto* found = run_wide->find(key)) return found->data();
    std::vector<window_watch::Range> ranges(run / kBlock * N);
    for (std::size_t b = 0; b < run / kBlock; ++b)
      for (std::size_t k = 0; k < N; ++k)
        ranges[b * N + k] = window_watch::Range::of(b * kBlock, [&](std::size_t t) __attribute__((always_inline)) {
          return watch_of::magnitude<W, numeric::Quad>(taps[0], static_cast<std::ptrdiff_t>(t), k);
        });
    if (run_wide != nullptr) return run_wide->keep(key, std::move(ranges)).data();
    own = std::move(ranges);
    return own.data();
  } else {
    return nullptr;
  }
}

// watched's pairs, each over the whole run: where the lanes share their
// blocks' ranges (`ranges`, Shared), read from there in place of a sweep.
template <class W, bool Shared, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines,
          class Step>
[[gnu::always_inline]] inline void pairs(const TapList<K, Taps>& taps, const LineList<K, Lines>& lines,
                                         std::span<R<double>* const, K> states, std::size_t run, Step& step,
                                         const window_watch::Range* const ranges) {
  constexpr std::size_t G = std::min(K, kPass);
  constexpr std::size_t N = watch_of::windows<W>();
  using T = Lanes<G>;
  for (std::size_t j = 0; j < K; j += G) {
    R<T> s = gather<G, R>(states.data() + j);
    std::array<window_watch::Tracker, G * N> trackers;
    for (std::size_t g = 0; g < G; ++g)
      for (std::size_t k = 0; k < N; ++k)
        trackers[g * N + k] = window_watch::Tracker::start(watch_of::watch<W>(*states[j + g], k),
                                                           watch_of::span<W>(*states[j + g], k));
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
    // As in walk: the record, the trackers, the pointers and the run by value.
    auto bars = [&step]<bool Every>(R<T> r, std::array<window_watch::Tracker, G * N> tr, const auto src,
                                    const auto dst, const std::size_t run, R<double>* const* records,
                                    const window_watch::Range* const ranges) __attribute__((flatten)) {
      const auto magnitudes = [&](std::size_t t) __attribute__((always_inline)) {
        std::array<numeric::Quad, G * N> m;
        detail::each_of<G * N>([&](auto i) __attribute__((always_inline)) {
          m[i] = detail::magnitude_at<W, numeric::Quad>(src, i / N, i % N, static_cast<std::ptrdiff_t>(t));
        });
        return m;
      };
      // Bars t .. t + 3 as they always run.
      const auto steps = [&](std::size_t t) __attribute__((always_inline)) {
        if constexpr (G == 2) {
          detail::two_bars<Every>(r, src, dst, t, step);
          detail::two_bars<Every>(r, src, dst, t + 2, step);
        } else {
#pragma GCC unroll 4
          for (std::size_t u = t; u < t + 4; ++u) {
            std::array<T, Taps> x;
#pragma GCC unroll 8
            for (std::size_t i = 0; i < Taps; ++i) x[i] = T::splat(src[i][0][u]);
            const std::array<T, Lines> v = step(r, x);
#pragma GCC unroll 8
            for (std::size_t k = 0; k < Lines; ++k)
              if (Every || dst[k][0] != nullptr) dst[k][0][u] = v[k].p[0][0];
          }
        }
      };
      // Four bars the block's test could not settle, as window_watch::walk
      // takes them: one test of the pair's bars, and where it finds small
      // values, window_watch::kDense groups of check4 for every tracker
      // without a branch on what the bars hold.
      unsigned dense = 0;
      const auto group = [&](std::size_t t, const std::array<numeric::Quad, G * N>& m) __attribute__((always_inline)) {
        const auto at = static_cast<std::int64_t>(t);
        unsigned odd = 0;
        if (dense == 0)
          detail::each_of<G * N>([&](auto i) __attribute__((always_inline)) { odd |= tr[i].odd(m[i]); });
        if (dense == 0 && odd == 0) [[likely]] {
          detail::each_of<G * N>([&](auto i) __attribute__((always_inline)) { tr[i].passed4(at); });
        } else {
          dense = dense == 0 ? window_watch::kDense - 1 : dense - 1;
          // Every tracker asked before any moves: a lane of several windows
          // whose one window settled the bars and another not asks both
          // again, bar by bar, and must not take them twice.
          std::array<std::int64_t, G * N> newest;
          unsigned asks = 0;
          detail::each_of<G * N>([&](auto i) __attribute__((always_inline)) {
            asks |= static_cast<unsigned>(tr[i].check4(m[i], at, newest[i])) << i;
          });
          if (asks != 0) [[unlikely]] {
            // Most often only a new peak, which the trackers take in place;
            // a lane one of whose windows takes its sums afresh among the
            // four goes through `careful` with all its windows (a window
            // that let the bars pass must not take them twice), and the
            // other lane's pass.
            unsigned due = 0;
            detail::each_of<G * N>([&](auto i) __attribute__((always_inline)) {
              if ((asks >> i) & 1u) due |= static_cast<unsigned>(tr[i].due4(m[i], at)) << i;
            });
            if constexpr (N > 1)
              for (std::size_t g = 0; g < G; ++g)
                if ((due >> (g * N)) & ((1u << N) - 1)) due |= ((1u << N) - 1) << (g * N);
            detail::each_of<G * N>([&](auto i) __attribute__((always_inline)) {
              if (((asks & ~due) >> i) & 1u) newest[i] = tr[i].raise4(m[i], at);
            });
            if (due != 0) {
              detail::each_of<G * N>([&](auto i) __attribute__((always_inline)) {
                if (!((due >> i) & 1u)) tr[i].pass(newest[i]);
              });
              std::tie(r, tr) = detail::careful<W, Every, G, R, N>(r, tr, src, dst, records, t, t + 4, due, step);
              return;
            }
          }
          detail::each_of<G * N>([&](auto i) __attribute__((always_inline)) { tr[i].pass(newest[i]); });
        }
        steps(t);
      };
      // As window_watch::walk: 64 bars of the pair at a time where the
      // trackers settle them. Tracker i watches window i % N of its lane.
      const auto range = [ranges](std::size_t at, std::size_t i) __attribute__((always_inline)) {
        if constexpr (Shared) return ranges + at / window_watch::Tracker::kBlock * N + i % N;
        else {
          static_cast<void>(ranges);  // null
          return static_cast<const window_watch::Range*>(nullptr);
        }
      };
      const std::size_t t = window_watch::blocks(tr, run, magnitudes, steps, group, 0, range);
      if (t < run)
        std::tie(r, tr) = detail::careful<W, Every, G, R, N>(r, tr, src, dst, records, t, run, (1u << (G * N)) - 1,
                                                             step);
      return std::pair{r, tr};
    };
    const auto [after, tr] =
        every ? bars.template operator()<true>(s, trackers, in, out, run, states.data() + j, ranges)
              : bars.template operator()<false>(s, trackers, in, out, run, states.data() + j, ranges);
    s = after;
    scatter<G, R>(s, states.data() + j);
    for (std::size_t g = 0; g < G; ++g)
      for (std::size_t k = 0; k < N; ++k) watch_of::watch<W>(*states[j + g], k) = tr[g * N + k].stop(run);
  }
}

// The same out of line, for lanes that share their ranges: beside the others,
// in one function, every loop would lose registers to the rest.
template <class W, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
[[gnu::noinline]] void shared_pairs(const TapList<K, Taps>& taps, const LineList<K, Lines>& lines,
                                    std::span<R<double>* const, K> states, std::size_t run, Step& step,
                                    const window_watch::Range* const ranges) {
  pairs<W, true, K, R>(taps, lines, states, run, step, ranges);
}

}  // namespace detail

template <class W, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void watched(const TapList<K, Taps>& taps, const LineList<K, Lines>& lines, std::span<R<double>* const, K> states,
             std::size_t run, Step&& step) {
  static_assert(Watches<W, R<double>, Taps, Lines>,
                "a watched walk's description gives magnitude, span and refresh, and its record its watches");
  // A lone lane has no other in its group to share with.
  if constexpr (K > 1 && requires { W::reads; }) {
    std::vector<window_watch::Range> own;
    const window_watch::Range* const ranges = detail::shared_ranges<W, watch_of::windows<W>()>(taps, run, own);
    if (ranges != nullptr) return detail::shared_pairs<W, K, R>(taps, lines, states, run, step, ranges);
  }
  detail::pairs<W, false, K, R>(taps, lines, states, run, step, nullptr);
}

// walk_each with the watch of `watched`: each lane alone over double, its
// trackers settling four bars at a time (window_watch::walk), for the same
// recurrences as walk_each.
template <class W, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void watched_each(const TapList<K, Taps>& taps, const LineList<K, Lines>& lines,
                  std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  static_assert(Watches<W, R<double>, Taps, Lines>,
                "a watched walk's description gives magnitude, span and refresh, and its record its watches");
  constexpr std::size_t N = watch_of::windows<W>();
  for (std::size_t j = 0; j < K; ++j) {
    const std::array<const double*, Taps> in = taps[j];
    const std::array<double*, Lines> out = lines[j];
    std::array<window_watch::Tracker, N> trackers;
    for (std::size_t k = 0; k < N; ++k)
      trackers[k] = window_watch::Tracker::start(watch_of::watch<W>(*states[j], k), watch_of::span<W>(*states[j], k));
    // The record, the pointers and the run by value, as in walk_each.
    const auto pass = [&step]<bool Every>(R<double> s, std::array<window_watch::Tracker, N>& w,
                                          const std::array<const double*, Taps> src,
                                          const std::array<double*, Lines> dst, const std::size_t bars)
        __attribute__((flatten)) {
      const auto bar = [&](R<double>& r, std::size_t t) __attribute__((always_inline)) {
        std::array<double, Taps> x;
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Taps; ++i) x[i] = src[i][t];
        const std::array<double, Lines> v = step(r, x);
#pragma GCC unroll 16
        for (std::size_t k = 0; k < Lines; ++k)
          if (Every || dst[k] != nullptr) dst[k][t] = v[k];
      };
      return window_watch::walk(
          s, w, bars,
          [&](std::size_t t) __attribute__((always_inline)) {
            std::array<numeric::Quad, N> m;
            for (std::size_t k = 0; k < N; ++k)
              m[k] = watch_of::magnitude<W, numeric::Quad>(src, static_cast<std::ptrdiff_t>(t), k);
            return m;
          },
          [&](std::ptrdiff_t t) __attribute__((always_inline)) {
            std::array<double, N> m;
            for (std::size_t k = 0; k < N; ++k) m[k] = watch_of::magnitude<W, double>(src, t, k);
            return m;
          },
          [&](R<double> r, std::size_t t) __attribute__((always_inline)) {
#pragma GCC unroll 4
            for (std::size_t b = t; b < t + 4; ++b) bar(r, b);
            return r;
          },
          [&](R<double> r, std::size_t t, unsigned fresh) {
            const R<double> prior = r;
            bar(r, t);
            if (fresh != 0) [[unlikely]] {
              std::array<const double*, Taps> at;
              for (std::size_t i = 0; i < Taps; ++i) at[i] = src[i] + t;
              const auto v = watch_of::refresh<W>(r, prior, at, fresh);
              for (std::size_t k = 0; k < Lines; ++k)
                if (dst[k] != nullptr) dst[k][t] = v[k];
            }
            return r;
          });
    };
    if (std::ranges::none_of(out, [](const double* o) { return o == nullptr; }))
      *states[j] = pass.template operator()<true>(*states[j], trackers, in, out, run);
    else
      *states[j] = pass.template operator()<false>(*states[j], trackers, in, out, run);
    for (std::size_t k = 0; k < N; ++k) watch_of::watch<W>(*states[j], k) = trackers[k].stop(run);
  }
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
    // The record, the pointers and the run by value, as in walk.
    const auto pass = [&step]<bool Every>(R<double> s, const std::array<const double*, Taps> src,
                                          const std::array<double*, Lines> dst, const std::size_t bars)
        __attribute__((flatten)) {
      for (std::size_t t = 0; t < bars; ++t) {
        std::array<double, Taps> x;
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Taps; ++i) x[i] = src[i][t];
        const std::array<double, Lines> v = step(s, x);
#pragma GCC unroll 16
        for (std::size_t k = 0; k < Lines; ++k)
          if (Every || dst[k] != nullptr) dst[k][t] = v[k];
      }
      return s;
    };
    if (std::ranges::none_of(out, [](const double* o) { return o == nullptr; }))
      *states[j] = pass.template operator()<true>(*states[j], in, out, run);
    else
      *states[j] = pass.template operator()<false>(*states[j], in, out, run);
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

}  // namespace orvik::indicators::simd_indicators::lane_walk
