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
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "fault.hpp"
#include "numeric/lane_pairs.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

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
