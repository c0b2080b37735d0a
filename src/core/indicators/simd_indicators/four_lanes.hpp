#pragma once
// The watched walk (lane_walk::watched) four lanes at a time, as one vector
// of four doubles, where the processor has them: a pair of lanes leaves half
// of each operation of a 256-bit processor idle, and a step short of a chain
// to wait on (a running sum moved by two taps) is bound by the operations.
// Each lane's four bars of a tap are one load, four lanes' loads turned into
// a vector of lanes per bar, and the lines turned back the same way. The
// rest is the watched walk's: each chunk runs before the decisions settle
// it, a bar after which some lane takes its windows afresh steps its pair
// and then takes that lane's afresh (lane_walk::detail::careful), and the
// scale of what the windows took in is found as the loop reads the values
// (or after it, from the magnitudes of a description that names no values
// tap). The step is the one the pairs take, over numeric::Quad, so every
// lane rounds as the one-series calculation.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "numeric/lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::four_lanes {

#ifdef __AVX2__
inline constexpr std::size_t kLanes = 4;

template <template <class> class R>
struct Pairs {
  R<numeric::Lanes<2>> pair[2];
};

// Each pair's taps and lines as the pair walk takes them ([tap][lane],
// [line][lane]), and each lane's taps.
template <std::size_t Taps, std::size_t Lines>
struct Group {
  std::array<std::array<std::array<const double*, 2>, Taps>, 2> in;
  std::array<std::array<std::array<double*, 2>, Lines>, 2> out;
  std::array<std::array<const double*, Taps>, kLanes> at;
};

// Four vectors of four doubles turned around: row r's element c to row c's
// element r (four lanes' four bars into a vector of lanes per bar, and back).
[[gnu::always_inline]] inline void transpose(numeric::v4d& a, numeric::v4d& b, numeric::v4d& c, numeric::v4d& d) {
  const numeric::v4d t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6), t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const numeric::v4d t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6), t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Four bars' lines (v[b][k], a vector of lanes a bar) turned back into each
// lane's four bars and stored from bar t, a lane's line k at os[k][l]
// (null where not written, unless Every).
template <bool Every, std::size_t Lines>
[[gnu::always_inline]] inline void store_lines(std::array<numeric::Quad, Lines> (&v)[4],
                                               const std::array<std::array<double*, kLanes>, Lines>& os,
                                               std::size_t t) {
#pragma GCC unroll 8
  for (std::size_t k = 0; k < Lines; ++k) {
    transpose(v[0][k].v, v[1][k].v, v[2][k].v, v[3][k].v);
#pragma GCC unroll 4
    for (std::size_t l = 0; l < kLanes; ++l)
      if (Every || os[k][l] != nullptr) v[l][k].store(os[k][l] + t);
  }
}

// The two pairs' records as one over the four lanes, and back.
template <template <class> class R>
[[gnu::always_inline]] inline R<numeric::Quad> joined(Pairs<R>& r) {
  R<numeric::Quad> q{};
  auto dst = q.fields();
  auto a = r.pair[0].fields();
  auto b = r.pair[1].fields();
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((std::get<I>(dst) = numeric::quad_of(std::get<I>(a), std::get<I>(b))), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(dst)>>{});
  return q;
}
template <template <class> class R>
[[gnu::always_inline]] inline void split(R<numeric::Quad>& q, Pairs<R>& r) {
  auto src = q.fields();
  auto a = r.pair[0].fields();
  auto b = r.pair[1].fields();
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((std::get<I>(a).p[0] = lane_walk::detail::halves(std::get<I>(src))[0],
      std::get<I>(b).p[0] = lane_walk::detail::halves(std::get<I>(src))[1]),
     ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(src)>>{});
}

// The scale of what a lane's window took in over bars [from, to): the values
// of W's values tap where it names one, else W's magnitudes.
template <class W, std::size_t Taps>
window_watch::Scale scale_of(const std::array<const double*, Taps>& at, std::size_t from, std::size_t to) {
  using numeric::Quad;
  // Every other four in a second scaling: in one, each four's bound waited
  // on the one before it (window_watch::Reading::each).
  window_watch::Scaling scaling, second;
  std::size_t u = from;
  if constexpr (lane_walk::values_tap<W, Taps>()) {
    const double* const x = at[W::values];
    for (; u + 8 <= to; u += 8) {
      scaling.add(numeric::abs(Quad::load(x + u)));
      second.add(numeric::abs(Quad::load(x + u + 4)));
    }
    for (; u + 4 <= to; u += 4) scaling.add(numeric::abs(Quad::load(x + u)));
    for (; u < to; ++u) scaling.add(std::fabs(x[u]));
  } else {
    const auto four = [&](std::size_t i) { return W::template magnitude<Quad>(at, static_cast<std::ptrdiff_t>(i)); };
    for (; u + 8 <= to; u += 8) {
      scaling.add(four(u));
      second.add(four(u + 4));
    }
    for (; u + 4 <= to; u += 4) scaling.add(four(u));
    for (; u < to; ++u) scaling.add(W::template magnitude<double>(at, static_cast<std::ptrdiff_t>(u)));
  }
  scaling.add(second);
  return scaling.scale();
}

// What the four lanes' first run of a chunk passed on its way (the four
// lanes' record every lane_walk::detail::kPassedBars bars, and the pairs'
// it left).
template <template <class> class R>
using Passed = lane_walk::detail::Passed<R<numeric::Quad>, Pairs<R>>;

// Bars [from, to) sliding every window, the scales of what each lane's
// window took in into `seen` where it is not null, the record passed on the
// way into `passed` where not null. By value, as the pair walk takes its
// record and pointers (lane_walk::detail::pair_bars). Where the windows
// take in a tap's values, the loop finds their scale as it reads them
// (Finds): read again after a chunk, four lanes' distinct series come back
// from further than the cache the loop left them in.
template <class W, bool Every, bool Finds, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
[[gnu::noinline, gnu::flatten]] Pairs<R> bars(Pairs<R> r, const Group<Taps, Lines> g, const std::size_t from,
                                              const std::size_t to, Step& step, window_watch::Seen* seen,
                                              Passed<R>* const passed) {
  using numeric::Quad;
  [[maybe_unused]] window_watch::Scaling tops;  // lane l's: tops.lane(l)
  std::size_t t = from, kept = 0;
  if (t + 4 <= to) {
    std::array<std::array<const double*, kLanes>, Taps> xs;
    std::array<std::array<double*, kLanes>, Lines> os;
    for (std::size_t l = 0; l < kLanes; ++l) {
      for (std::size_t i = 0; i < Taps; ++i) xs[i][l] = g.at[l][i];
      for (std::size_t k = 0; k < Lines; ++k) os[k][l] = g.out[l / 2][k][l % 2];
    }
    R<Quad> q = joined(r);
    while (t + 4 <= to) {
      if (passed != nullptr) passed->pass(kept++, q);
      const std::size_t end = std::min(to, t + lane_walk::detail::kPassedBars);
      for (; t + 4 <= end; t += 4) {
        // Four lanes of distinct series (assets) are twice the streams of a
        // pair, more than the prefetchers keep ahead of over a long run: each
        // lane's entering values asked for 2 KiB on (the leaving ones follow
        // them a period behind).
#pragma GCC unroll 4
        for (std::size_t l = 0; l < kLanes; ++l) __builtin_prefetch(xs[0][l] + t + window_watch::kFetchAhead);
        std::array<Quad, Taps> x[4];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Taps; ++i) {
          Quad a[kLanes];
#pragma GCC unroll 4
          for (std::size_t l = 0; l < kLanes; ++l) a[l] = Quad::load(xs[i][l] + t);
          transpose(a[0].v, a[1].v, a[2].v, a[3].v);
#pragma GCC unroll 4
          for (std::size_t b = 0; b < 4; ++b) x[b][i] = a[b];
        }
        std::array<Quad, Lines> v[4];
#pragma GCC unroll 4
        for (std::size_t b = 0; b < 4; ++b) v[b] = step(q, x[b]);
        if constexpr (Finds)
#pragma GCC unroll 4
          for (std::size_t b = 0; b < 4; ++b) tops.add(numeric::abs(x[b][W::values]));
        store_lines<Every>(v, os, t);
      }
    }
    split(q, r);
  }
  const std::size_t rest = t;
  if (t < to)
    for (std::size_t q = 0; q < 2; ++q)
      r.pair[q] = lane_walk::detail::pair_bars<Every>(r.pair[q], g.in[q], g.out[q], t, to, step);
  if constexpr (Finds) {
    for (std::size_t l = 0; l < kLanes; ++l) {
      window_watch::Scale s = tops.lane(l);
      const window_watch::Scale last = scale_of<W>(g.at[l], rest, to);
      seen->set(l, {std::min(s.least, last.least), std::max(s.most, last.most)});
    }
  } else if (seen != nullptr) {
    for (std::size_t j = 0; j < kLanes; ++j) {
      // Lanes reading the same values (option sets of one period) share
      // their scale.
      std::size_t e = 0;
      while (e < j && g.at[e] != g.at[j]) ++e;
      seen->set(j, e < j ? seen->scales[e] : scale_of<W>(g.at[j], from, to));
    }
  }
  if (passed != nullptr) passed->left(from, to, kept, r);
  return r;
}

// Bar t, the lanes in `mask` taking their windows afresh after it.
template <class W, bool Every, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
[[gnu::noinline]] Pairs<R> fresh(Pairs<R> r, const Group<Taps, Lines>& g, R<double>* const* states, std::size_t t,
                                 unsigned mask, Step& step) {
  for (std::size_t q = 0; q < 2; ++q) {
    const unsigned mine = (mask >> (2 * q)) & 3u;
    if (mine != 0)
      r.pair[q] = lane_walk::detail::careful<W, R, 1>(r.pair[q], g.in[q], g.out[q], states + 2 * q, t, mine, step);
    else
      r.pair[q] = lane_walk::detail::pair_bars<Every>(r.pair[q], g.in[q], g.out[q], t, t + 1, step);
  }
  return r;
}

// The four lanes over a run: `slide(x, from, to, seen)` their bars [from,
// to) sliding every window, the scales of what each lane's window took in
// into `seen` where it is not null (a kernel's own loop, or `bars` below);
// the bars after which a lane takes its windows afresh as `fresh` takes
// them.
template <class W, bool Every, template <class> class R, std::size_t Taps, std::size_t Lines, class Step,
          class Slide>
void pass(const Group<Taps, Lines>& g, R<double>* const* states, std::size_t run, Step& step, Slide&& slide) {
  lane_walk::detail::Decisions<W, kLanes, 1, Taps, R<double>> decisions(g.at, states, run);
  // A slide that takes a last argument passes its record on the way there
  // in a chunk's first run (where it finds the scales).
  constexpr bool passes =
      std::is_invocable_v<Slide&, Pairs<R>, std::size_t, std::size_t, window_watch::Seen*, Passed<R>*>;
  Passed<R> passed;
  const auto plain = [&]<class... Seen>(Pairs<R> x, std::size_t from, std::size_t to, Seen&... seen) {
    window_watch::Seen* found = nullptr;
    ((found = &seen), ...);
    if constexpr (passes) return slide(x, from, to, found, found != nullptr ? &passed : nullptr);
    else return slide(x, from, to, found);
  };
  const auto one = [&](Pairs<R> x, std::size_t t, unsigned mask) {
    return fresh<W, Every>(x, g, states, t, mask, step);
  };
  // No window of these lanes is summed afresh at every bar; were one, its
  // bars go one by one.
  const auto every = [&](Pairs<R> x, std::size_t from, std::size_t to, unsigned mask) {
    for (std::size_t t = from; t < to; ++t) x = one(x, t, mask);
    return x;
  };
  // A chunk through its events after its first run: each pair from the
  // record that run passed last before the first event that names one of
  // its lanes, through those events alone (a bar whose events name neither
  // slides it, as `one` takes it), a pair that none names not again at all.
  const auto again = [&](Pairs<R> x, const window_watch::Chunk& c, std::span<const window_watch::Event> events) {
    bool slides = passes && c.every == 0;
    for (const window_watch::Event& ev : events) slides = slides && ev.every == 0;
    if constexpr (!passes) return window_watch::events_from(x, c.from, c, events, plain, every, one);
    if (passed.from != c.from || !slides) return window_watch::events_from(x, c.from, c, events, plain, every, one);
    for (std::size_t q = 0; q < 2; ++q) {
      const auto mine = [&](const window_watch::Event& ev) { return (ev.fresh >> (2 * q)) & 3u; };
      std::size_t first = c.to;
      for (const window_watch::Event& ev : events)
        if (mine(ev) != 0) {
          first = ev.bar;
          break;
        }
      const auto of = [&]<class K>(const K& kept) {
        if constexpr (std::is_same_v<K, Pairs<R>>) {
          return kept.pair[q];
        } else {
          R<numeric::Quad> four = kept;
          Pairs<R> two;
          split(four, two);
          return two.pair[q];
        }
      };
      auto [p, t] = passed.resume(x.pair[q], c.from, first, of);
      for (const window_watch::Event& ev : events) {
        if (mine(ev) == 0) continue;
        if (ev.bar > t) p = lane_walk::detail::pair_bars<Every>(p, g.in[q], g.out[q], t, ev.bar, step);
        p = lane_walk::detail::careful<W, R, 1>(p, g.in[q], g.out[q], states + 2 * q, ev.bar, mine(ev), step);
        t = ev.bar + 1;
      }
      if (c.to > t) p = lane_walk::detail::pair_bars<Every>(p, g.in[q], g.out[q], t, c.to, step);
      x.pair[q] = p;
    }
    return x;
  };
  const Pairs<R> start{{lane_walk::gather<2, R>(states), lane_walk::gather<2, R>(states + 2)}};
  Pairs<R> r =
      window_watch::drive(decisions.chunks, start, lane_walk::detail::Overloads{plain, again}, every, one);
  lane_walk::scatter<2, R>(r.pair[0], states);
  lane_walk::scatter<2, R>(r.pair[1], states + 2);
  decisions.keep(states);
}
#endif

// Whether W's step of `Lines` lines runs four lanes at a time: one line, or
// as many as W says (`four_lines`) where its step waits on more than the
// lines' stores (wma's division, stddev's root: four lanes overlap their
// chains).
template <class W, std::size_t Lines>
constexpr bool in_fours() {
  if constexpr (requires { W::four_lines; }) return Lines <= W::four_lines;
  else return Lines == 1;
}

// lane_walk::watched of W over K lanes of one window each, four at a time
// where the step returns one line (or W's `four_lines`), every lane's window
// is longer than kShort, the lanes come in fours and the processor has
// vectors of four doubles. A step of more lines stays in pairs: four lanes'
// stores of each line, and their pointers, outweigh what the vector saves
// (smaenvelope's three lines and dpo's two ran slower so).
template <class W, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void watched(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
             std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
#ifdef __AVX2__
  static_assert(lane_walk::watch_of::windows<W>() == 1);
  if constexpr (in_fours<W, Lines>() && K % kLanes == 0) {
    bool fours = true;
    for (std::size_t j = 0; j < K && fours; ++j) fours = W::span(*states[j]) > window_watch::kShort;
    if (fours) {
      for (std::size_t j = 0; j < K; j += kLanes) {
        Group<Taps, Lines> g;
        bool every = true;
        for (std::size_t l = 0; l < kLanes; ++l) {
          g.at[l] = taps[j + l];
          for (std::size_t i = 0; i < Taps; ++i) g.in[l / 2][i][l % 2] = taps[j + l][i];
          for (std::size_t k = 0; k < Lines; ++k) {
            g.out[l / 2][k][l % 2] = lines[j + l][k];
            every = every && lines[j + l][k] != nullptr;
          }
        }
        // The main line is written in every lane, and a walk of one line
        // writes no other. A values tap's scale is found in the loop, else
        // after it.
        lane_walk::detail::with_every<Lines>(every, [&](auto all) {
          constexpr bool All = decltype(all)::value;
          pass<W, All, R>(g, states.data() + j, run, step,
                          [&](Pairs<R> x, std::size_t from, std::size_t to, window_watch::Seen* seen,
                              Passed<R>* passed) {
                            if constexpr (lane_walk::values_tap<W, Taps>())
                              if (seen != nullptr) return bars<W, All, true>(x, g, from, to, step, seen, passed);
                            return bars<W, All, false>(x, g, from, to, step, seen, passed);
                          });
        });
      }
      return;
    }
  }
#endif
  lane_walk::watched<W, K, R>(taps, lines, states, run, step);
}

}  // namespace orvik::indicators::simd_indicators::four_lanes
