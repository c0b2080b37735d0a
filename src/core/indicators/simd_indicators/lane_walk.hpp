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
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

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
        for (; t + 2 <= run; t += 2) {
          std::array<T, Taps> now, next;
#pragma GCC unroll 8
          for (std::size_t i = 0; i < Taps; ++i) {
            transpose(Lanes<2>::load(src[i][0] + t).p[0], Lanes<2>::load(src[i][1] + t).p[0], now[i].p[0],
                      next[i].p[0]);
          }
          const std::array<T, Lines> first = step(r, now);
          const std::array<T, Lines> second = step(r, next);
#pragma GCC unroll 8
          for (std::size_t k = 0; k < Lines; ++k) {
            Lanes<2> lane0, lane1;
            transpose(first[k].p[0], second[k].p[0], lane0.p[0], lane1.p[0]);
            if (Every || dst[k][0] != nullptr) lane0.store(dst[k][0] + t);
            if (Every || dst[k][1] != nullptr) lane1.store(dst[k][1] + t);
          }
        }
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
// their windows (window_watch.hpp): each lane of the pair keeps its own
// tracker, which settles four bars at a time from the magnitudes of what they
// take in; four bars it cannot settle are stepped one at a time, and a lane
// whose tracker says so at a bar has its sums taken afresh there, its cells
// of that bar rewritten from them. A description W of the kernel's window
// (a compile error where it does not fit):
//   template <class T> static T magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t);
//     what the bar `t` bars after the one the taps `at` point at takes into
//     the sums: a double, or a Quad of it and the three bars after it (read
//     only the taps it needs: restarting a tracker asks it of every bar of
//     the window, as far back as the lookback reaches);
//   static std::uint64_t span(const R<double>&);
//     how many bars' values the sums hold;
//   static std::array<double, Lines> refresh(R<double>&, const std::array<const double*, Taps>& at);
//     the record's sums taken afresh from the window after the bar whose
//     taps `at` point at, and that bar's line values from them.
// The record keeps its watch in `watch` (window_watch::Watch), outside its
// fields(): the trackers are scalar, one a lane.
template <class W, class R, std::size_t Taps, std::size_t Lines>
concept Watches = requires(R& r, const R& c, const std::array<const double*, Taps>& at, std::ptrdiff_t t) {
  { W::template magnitude<double>(at, t) } -> std::same_as<double>;
  { W::template magnitude<numeric::Quad>(at, t) } -> std::same_as<numeric::Quad>;
  { W::span(c) } -> std::convertible_to<std::uint64_t>;
  { W::refresh(r, at) } -> std::same_as<std::array<double, Lines>>;
  { r.watch } -> std::convertible_to<window_watch::Watch>;
};

namespace detail {

// f(g) for each lane g of a pair, g a constant: a pair's trackers indexed by
// a loop variable would live in memory.
template <std::size_t G, class F>
[[gnu::always_inline]] inline void each_of(F&& f) {
  [&]<std::size_t... g>(std::index_sequence<g...>) {
    (f(std::integral_constant<std::size_t, g>{}), ...);
  }(std::make_index_sequence<G>{});
}

// Lane g of a pair's taps at bar t.
template <std::size_t G, std::size_t Taps>
inline std::array<const double*, Taps> lane_at(const std::array<std::array<const double*, G>, Taps>& src,
                                               std::size_t g, std::size_t t) {
  std::array<const double*, Taps> at;
  for (std::size_t i = 0; i < Taps; ++i) at[i] = src[i][g] + t;
  return at;
}

// The magnitude of what lane g takes in at bar t (over double) or at bars
// t .. t + 3 (over a Quad).
template <class W, class T, std::size_t G, std::size_t Taps>
[[gnu::always_inline]] inline T magnitude_at(const std::array<std::array<const double*, G>, Taps>& src, std::size_t g,
                                             std::size_t t, std::ptrdiff_t back = 0) {
  std::array<const double*, Taps> at;
  for (std::size_t i = 0; i < Taps; ++i) at[i] = src[i][g];
  return W::template magnitude<T>(at, static_cast<std::ptrdiff_t>(t) + back);
}

// Bars [from, to) of a pair, one at a time: each stepped as walk steps it;
// then each lane in `asks` (whose tracker did not settle them) asks its
// tracker, and is taken afresh where it says so. Out of line, the record and
// the trackers in and out by value, so that the walk keeps them in registers.
template <class W, bool Every, std::size_t G, template <class> class R, class Src, class Dst, class Step>
[[gnu::noinline, gnu::cold]] std::pair<R<Lanes<G>>, std::array<window_watch::Tracker, G>> careful(
    R<Lanes<G>> r, std::array<window_watch::Tracker, G> tr, const Src src, const Dst dst, R<double>* const* records,
    std::size_t from, std::size_t to, unsigned asks, const Step& step) {
  using T = Lanes<G>;
  constexpr std::size_t Taps = std::tuple_size_v<Src>, Lines = std::tuple_size_v<Dst>;
  for (std::size_t t = from; t < to; ++t) {
    std::array<T, Taps> x;
    for (std::size_t i = 0; i < Taps; ++i) {
      if constexpr (G == 1) x[i] = T::splat(src[i][0][t]);
      else x[i].p[0] = v2d{src[i][0][t], src[i][1][t]};
    }
    const std::array<T, Lines> v = step(r, x);
    for (std::size_t k = 0; k < Lines; ++k)
      for (std::size_t g = 0; g < G; ++g)
        if (Every || dst[k][g] != nullptr) dst[k][g][t] = v[k].p[0][g];
    for (std::size_t g = 0; g < G; ++g) {
      if (!((asks >> g) & 1u) || !tr[g].enter(magnitude_at<W, double>(src, g, t), static_cast<std::int64_t>(t)))
        continue;
      // The pair's records apart, copies of the lanes' own for what they
      // keep outside their fields.
      R<double> lanes[2] = {*records[0], *records[G - 1]};
      R<double>* const parts[2] = {&lanes[0], &lanes[G - 1]};
      scatter<G, R>(r, parts);
      std::array<const double*, Taps> at;
      for (std::size_t i = 0; i < Taps; ++i) at[i] = src[i][g] + t;
      const std::array<double, Lines> fresh = W::refresh(lanes[g], at);
      for (std::size_t k = 0; k < Lines; ++k)
        if (dst[k][g] != nullptr) dst[k][g][t] = fresh[k];
      r = gather<G, R>(parts);
      const std::int64_t back = tr[g].span() - 1 - static_cast<std::int64_t>(t);
      tr[g].restart(static_cast<std::int64_t>(t),
                    [&](std::int64_t k) { return magnitude_at<W, double>(src, g, 0, k - back); });
    }
  }
  return {r, tr};
}

}  // namespace detail

template <class W, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void watched(const TapList<K, Taps>& taps, const LineList<K, Lines>& lines, std::span<R<double>* const, K> states,
             std::size_t run, Step&& step) {
  static_assert(Watches<W, R<double>, Taps, Lines>,
                "a watched walk's description gives magnitude, span and refresh, and its record a watch");
  constexpr std::size_t G = std::min(K, kPass);
  using T = Lanes<G>;
  for (std::size_t j = 0; j < K; j += G) {
    R<T> s = gather<G, R>(states.data() + j);
    std::array<window_watch::Tracker, G> trackers;
    for (std::size_t g = 0; g < G; ++g)
      trackers[g] = window_watch::Tracker::start(states[j + g]->watch, W::span(*states[j + g]));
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
    auto bars = [&step]<bool Every>(R<T> r, std::array<window_watch::Tracker, G> tr, const auto src, const auto dst,
                                    const std::size_t run, R<double>* const* records) __attribute__((flatten)) {
      std::size_t t = 0;
      for (; t + 4 <= run; t += 4) {
        // The pair's four bars in one test; only where it finds a bit does
        // each lane settle its own.
        std::array<numeric::Quad, G> m;
        unsigned odd = 0;
        detail::each_of<G>([&](auto g) __attribute__((always_inline)) {
          m[g] = detail::magnitude_at<W, numeric::Quad>(src, g, t);
          odd |= tr[g].odd(m[g]);
        });
        if (odd == 0) [[likely]] {
          detail::each_of<G>([&](auto g) __attribute__((always_inline)) { tr[g].passed4(static_cast<std::int64_t>(t)); });
        } else {
          unsigned asks = 0;
          detail::each_of<G>([&](auto g) __attribute__((always_inline)) {
            if (!tr[g].plain4(m[g], static_cast<std::int64_t>(t))) asks |= 1u << g;
          });
          if (asks != 0) {
            std::tie(r, tr) = detail::careful<W, Every>(r, tr, src, dst, records, t, t + 4, asks, step);
            continue;
          }
        }
        if constexpr (G == 2) {
#pragma GCC unroll 2
          for (std::size_t u = t; u < t + 4; u += 2) {
            std::array<T, Taps> now, next;
#pragma GCC unroll 8
            for (std::size_t i = 0; i < Taps; ++i)
              transpose(Lanes<2>::load(src[i][0] + u).p[0], Lanes<2>::load(src[i][1] + u).p[0], now[i].p[0],
                        next[i].p[0]);
            const std::array<T, Lines> first = step(r, now);
            const std::array<T, Lines> second = step(r, next);
#pragma GCC unroll 8
            for (std::size_t k = 0; k < Lines; ++k) {
              Lanes<2> lane0, lane1;
              transpose(first[k].p[0], second[k].p[0], lane0.p[0], lane1.p[0]);
              if (Every || dst[k][0] != nullptr) lane0.store(dst[k][0] + u);
              if (Every || dst[k][1] != nullptr) lane1.store(dst[k][1] + u);
            }
          }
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
      }
      if (t < run) std::tie(r, tr) = detail::careful<W, Every>(r, tr, src, dst, records, t, run, (1u << G) - 1, step);
      return std::pair{r, tr};
    };
    const auto [after, tr] = every ? bars.template operator()<true>(s, trackers, in, out, run, states.data() + j)
                                   : bars.template operator()<false>(s, trackers, in, out, run, states.data() + j);
    s = after;
    scatter<G, R>(s, states.data() + j);
    for (std::size_t g = 0; g < G; ++g) states[j + g]->watch = tr[g].stop(run);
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
