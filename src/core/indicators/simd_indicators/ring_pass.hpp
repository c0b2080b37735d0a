#pragma once
// Lane kernels whose state keeps a ring of a run-time length holding values
// the kernel itself computes (cvi, trvi, mass: an average or a ratio
// `period` bars back). The lane walk (lane_walk.hpp) carries records of fixed
// size only; this walk adds the ring and otherwise works the same way: one
// 128-bit pair of lanes at a time over the whole run (a lone lane as plain
// doubles), taps read and lines written two bars per 16-byte access, the
// state carried in registers, and a step written once over the number type,
// the one-series step.
//
// The ring is not packed: each lane's ring is laid out straight for the run
// (Rings below) and put back at the end at the slots and positions the
// one-series step leaves, so a lane's saved state is the one-series state,
// text for text, and rings of other capacities (option sets) need nothing
// extra.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/window_watch.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"

namespace orvik::indicators::simd_indicators::ring_pass {

using ring_buffer::single_buffer::generic_buffer::Buffer;

// The lanes of one pass and their number type: a pair, or one plain double.
template <std::size_t K>
inline constexpr std::size_t kWidth = K == 1 ? 1 : 2;
template <std::size_t G>
using Pass = std::conditional_t<G == 1, double, Lanes<2>>;

template <std::size_t G>
inline Pass<G> make(const std::array<double, G>& x) {
  if constexpr (G == 1) {
    return x[0];
  } else {
    Lanes<2> v;
    v.p[0] = v2d{x[0], x[1]};
    return v;
  }
}

template <std::size_t G>
inline double lane(const Pass<G>& v, std::size_t g) {
  if constexpr (G == 1) return v;
  else return v.p[0][g];
}

// Lane j's value of each lane of the pass starting at lane j.
template <std::size_t G, class Get>
inline Pass<G> gather(std::size_t j, Get&& get) {
  std::array<double, G> x;
  for (std::size_t g = 0; g < G; ++g) x[g] = get(j + g);
  return make<G>(x);
}

// Calls pass.template operator()<G>(j) for the first lane j of every pass of
// a group of K lanes.
template <std::size_t K, class Body>
inline void each_pass(Body&& pass) {
  constexpr std::size_t G = kWidth<K>;
  for (std::size_t j = 0; j < K; j += G) pass.template operator()<G>(j);
}

// What a pass reads per bar (one pointer per lane and series, at the run's
// first bar; a series every lane shares has the same pointer in every lane)
// and writes per bar (one pointer per lane and line, null where a lane's
// line has no cell in this run).
template <std::size_t G, std::size_t N>
using Taps = std::array<std::array<const double*, G>, N>;
template <std::size_t G, std::size_t N>
using Lines = std::array<std::array<double*, G>, N>;

// Series `s` of the lanes j .. j + G − 1.
template <std::size_t G, std::size_t K>
inline std::array<const double*, G> tap(road_train::LaneInputs<K> inputs, std::size_t j, std::size_t s) {
  std::array<const double*, G> r;
  for (std::size_t g = 0; g < G; ++g) r[g] = inputs[j + g][s].data();
  return r;
}
// One series for every lane of the pass.
template <std::size_t G>
inline std::array<const double*, G> shared(const double* x) {
  std::array<const double*, G> r;
  r.fill(x);
  return r;
}
// Line `k` of the lanes j .. j + G − 1.
template <std::size_t G, std::size_t K>
inline std::array<double*, G> line(road_train::LaneOutputs<K> outputs, std::size_t j, std::size_t k) {
  std::array<double*, G> r;
  for (std::size_t g = 0; g < G; ++g) r[g] = outputs[j + g][k].empty() ? nullptr : outputs[j + g][k].data();
  return r;
}

// What a step returns for one bar: the value its ring takes in, and the
// values of its lines.
template <class T, std::size_t N>
struct Out {
  T push;
  std::array<T, N> lines;
};

// Room for the rings of a pass laid out straight: one row of both lanes'
// values per entry (a lone lane uses the first).
using Scratch = std::vector<v2d>;

namespace detail {

// A double-typed unaligned 16-byte access (v2du): unlike a memcpy it cannot
// alias the pointers and constants a loop keeps, so they stay in registers.
inline v2d load2(const double* at) { return *reinterpret_cast<const v2du*>(at); }
inline void store2(double* at, v2d v) { *reinterpret_cast<v2du*>(at) = v; }

}  // namespace detail

// The rings of a pass laid out straight for a run. A ring of p slots keeps
// the last p values in a circle whose write position moves every bar; here
// lane g's values run along rows of a scratch table instead, oldest first:
// bar s of a stretch reads row s (the value p bars back) and writes row
// s + p, so no position moves or wraps per bar and a pair's reads are one
// 16-byte load (and, where both lanes share the period, so are its writes).
// After each stretch every lane's last p rows move to the front; the
// stretches are long enough that this costs at most half a copy per bar.
// At the end each ring gets its values back at the slots the one-series
// step would have written them to, and the positions it would have left.
// How many windows a lane of a watched ring pass keeps (Rings::watched).
template <class W>
consteval std::size_t windows_of() {
  if constexpr (requires { W::windows; }) return W::windows;
  else return 1;
}

template <std::size_t G>
class Rings {
 public:
  // `ring(g)` is lane g's ring: `capacity` >= 1 slots, positions below it
  // (as the seeding leaves it, and as a saved state is checked on reading).
  // `scratch` is reused from pass to pass.
  template <class RingOf>
  Rings(RingOf&& ring, std::size_t run, Scratch& scratch) : run_(run) {
    std::uint64_t widest = 0;
    for (std::size_t g = 0; g < G; ++g) {
      Buffer<double>& b = ring(g);
      ORVIK_ASSERT(b.is_valid_ring(), "lane ring without room for its positions");
      rings_[g] = &b;
      period_[g] = b.capacity;
      widest = std::max(widest, b.capacity);
    }
    stretch_ = std::min<std::uint64_t>(run, std::max<std::uint64_t>(kStretch, 2 * widest));
    scratch.resize(widest + stretch_);
    rows_ = scratch.data();
    for (std::size_t g = 0; g < G; ++g) {
      const Buffer<double>& b = *rings_[g];
      std::uint64_t slot = b.index;
      for (std::uint64_t k = 0; k < period_[g]; ++k) {
        rows_[k][g] = b.vals[slot];
        if (++slot == period_[g]) slot = 0;
      }
    }
  }
  Rings(const Rings&) = delete;
  Rings& operator=(const Rings&) = delete;

  // The values written last.
  Pass<G> newest() const {
    std::array<double, G> x;
    for (std::size_t g = 0; g < G; ++g) x[g] = rings_[g]->vals[rings_[g]->prev_idx];
    return make<G>(x);
  }

  // Runs the pass: for t = 0 .. run − 1 in order,
  //   step(state, taps at t, values `period` bars back) -> Out<T, N>,
  // writing each line value where its pointer is not null. The state
  // travels by value so that it stays in registers.
  template <class State, std::size_t NT, std::size_t NL, class Step>
  State walk(State state, const Taps<G, NT>& taps, const Lines<G, NL>& lines, Step&& step) {
    return walk(state, taps, lines, step, [](std::size_t, std::size_t, const double*) {});
  }

  // The same, and after bars t .. t + len − 1, each stretch in turn,
  // `seen(t, len, rows)` with the rows as doubles, lane g's value of row r
  // at rows[2 r + g]: for a lane of p slots, rows 0 .. p − 1 are the values
  // its ring held before bar t, oldest first, and row p + k the value bar
  // t + k wrote. A kernel looks there at the values it computed.
  template <class State, std::size_t NT, std::size_t NL, class Step, class Seen>
  State walk(State state, const Taps<G, NT>& taps, const Lines<G, NL>& lines, Step&& step, Seen&& seen) {
    bool every = true;
    for (const auto& l : lines)
      for (double* p : l) every = every && p != nullptr;
    const bool same = G == 1 || period_[0] == period_[G - 1];
    for (std::size_t t = 0; t < run_;) {
      const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(stretch_, run_ - t));
      if (every && same) state = stretch<true, true>(t, len, state, taps, lines, step);
      else if (every) state = stretch<true, false>(t, len, state, taps, lines, step);
      else if (same) state = stretch<false, true>(t, len, state, taps, lines, step);
      else state = stretch<false, false>(t, len, state, taps, lines, step);
      seen(t, len, reinterpret_cast<const double*>(rows_));
      t += len;
      for (std::size_t g = 0; g < G; ++g)
        for (std::uint64_t k = 0; k < period_[g]; ++k) rows_[k][g] = rows_[len + k][g];
    }
    if (run_ != 0) put_back();
    return state;
  }

  // `walk` for a kernel whose ring values a window sum also takes in, that
  // forgets a value far larger than the rest of its window
  // (window_watch.hpp): each lane's tracker settles four bars at a time from
  // the magnitudes the description computes from the taps, and bars it
  // cannot settle go one at a time, a lane whose tracker says so having its
  // sums taken afresh from its window of ring values. The description W:
  //   template <class T> static T magnitude(const std::array<const double*, NT>& at, std::ptrdiff_t t);
  //     as lane_walk::watched's, from lane g's taps (`at`), reaching back a
  //     window's bars;
  //   static std::array<double, NL> refresh(State&, std::size_t g, Window w);
  //     lane g's sums in the pass's state taken afresh from its window, w(k)
  //     its k-th value, oldest first (k < the lane's period), and its values
  //     of the bar's lines.
  // `trackers` are the lanes' trackers (window_watch::Tracker::start), left
  // past the run.
  //
  // A kernel with several windows a lane (`static constexpr std::size_t
  // windows`, the trackers lane by lane, G * windows of them) sums the taps
  // in all but the last, whose sums take in the ring's own values: the
  // magnitudes of window k < windows − 1 are magnitude(at, t, k), the last
  // window's are the values the step pushes, tested after the step ran four
  // bars (and the four run again one at a time where they need it). Its
  // description also gives
  //   static Out<double, NL> redo(State& after, const State& before, std::size_t g, unsigned fresh,
  //                               const std::array<const double*, NT>& at, double back);
  //     lane g's bar again from the state `before` it (`back` its value
  //     `period` bars back), the sums of the tap windows in `fresh` taken
  //     afresh from their windows after the bar (the bar's values follow from
  //     them); lane g of `after` becomes its state after the bar;
  // and its `refresh` takes the ring's window afresh. A kernel whose one
  // window takes in the ring's values says so (`static constexpr bool ring =
  // true`) and needs no magnitude.
  template <class W, class State, std::size_t NT, std::size_t NL, class Step>
  State watched(State state, std::array<window_watch::Tracker, G * windows_of<W>()>& trackers,
                const Taps<G, NT>& taps, const Lines<G, NL>& lines, Step&& step) {
    bool every = true;
    for (const auto& l : lines)
      for (double* p : l) every = every && p != nullptr;
    const bool same = G == 1 || period_[0] == period_[G - 1];
    for (std::size_t t = 0; t < run_;) {
      const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(stretch_, run_ - t));
      if (every && same) state = watched_stretch<W, true, true>(t, len, state, trackers, taps, lines, step);
      else if (every) state = watched_stretch<W, true, false>(t, len, state, trackers, taps, lines, step);
      else if (same) state = watched_stretch<W, false, true>(t, len, state, trackers, taps, lines, step);
      else state = watched_stretch<W, false, false>(t, len, state, trackers, taps, lines, step);
      t += len;
      for (std::size_t g = 0; g < G; ++g)
        for (std::uint64_t k = 0; k < period_[g]; ++k) rows_[k][g] = rows_[len + k][g];
    }
    if (run_ != 0) put_back();
    return state;
  }

 private:
  static constexpr std::uint64_t kStretch = 2048;
  using T = Pass<G>;

  // Whether the last window's sums take in the ring's own values: always
  // with several windows, with one where the description says so (`ring`).
  template <class W>
  static constexpr bool kRing = [] {
    if constexpr (windows_of<W>() > 1) return true;
    else if constexpr (requires { W::ring; }) return W::ring;
    else return false;
  }();
  // The windows whose magnitudes the taps give: all but a ring's.
  template <class W>
  static constexpr std::size_t kTapped = windows_of<W>() - (kRing<W> ? 1 : 0);

  // The magnitudes of lane g's pushes at rows r .. r + 3, in registers: a
  // copy through memory would wait on four stores every four bars.
  [[gnu::always_inline]] numeric::Quad pushed4(std::size_t r, std::size_t g) const {
    if constexpr (G == 1) {
      return numeric::abs(numeric::quad_of<2>(Lanes<2>{{v2d{rows_[r][0], rows_[r + 1][0]}}},
                                              Lanes<2>{{v2d{rows_[r + 2][0], rows_[r + 3][0]}}}));
    } else {
      const auto lane = [&](std::size_t a) {
        return g == 0 ? Lanes<2>{{__builtin_shufflevector(rows_[a], rows_[a + 1], 0, 2)}}
                      : Lanes<2>{{__builtin_shufflevector(rows_[a], rows_[a + 1], 1, 3)}};
      };
      return numeric::abs(numeric::quad_of<2>(lane(r), lane(r + 2)));
    }
  }

  T row(std::size_t i) const {
    if constexpr (G == 1) {
      return rows_[i][0];
    } else {
      Lanes<2> v;
      v.p[0] = rows_[i];
      return v;
    }
  }

  template <bool Same>
  void put_row(std::size_t s, const T& v) {
    if constexpr (G == 1) {
      rows_[s + period_[0]][0] = v;
    } else if constexpr (Same) {
      rows_[s + period_[0]] = v.p[0];
    } else {
      rows_[s + period_[0]][0] = v.p[0][0];
      rows_[s + period_[1]][1] = v.p[0][1];
    }
  }

  // Bars t .. t + len − 1, as rows 0 .. len − 1. The pointers and the state
  // are passed by value: by reference they would live in memory, and every
  // store of an output would force them to be reloaded.
  template <bool Every, bool Same, class State, std::size_t NT, std::size_t NL, class Step>
  [[gnu::flatten]] State stretch(std::size_t t, std::size_t len, State state, const Taps<G, NT> src,
                                 const Lines<G, NL> dst, Step& step) {
    std::size_t s = 0;
    if constexpr (G == 2) {
      // Two bars per access: one 16-byte load holds a lane's two bars, two
      // shuffles turn two lanes' loads into a pair per bar, and back.
      for (; s + 2 <= len; s += 2) {
        std::array<T, NT> now, next;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < NT; ++i) {
          lane_walk::transpose(detail::load2(src[i][0] + t + s), detail::load2(src[i][1] + t + s), now[i].p[0],
                               next[i].p[0]);
        }
        const Out<T, NL> first = step(state, now, row(s));
        put_row<Same>(s, first.push);
        // Read after the write above: with a period of 1 it is this row.
        const Out<T, NL> second = step(state, next, row(s + 1));
        put_row<Same>(s + 1, second.push);
#pragma GCC unroll 8
        for (std::size_t k = 0; k < NL; ++k) {
          v2d lane0, lane1;
          lane_walk::transpose(first.lines[k].p[0], second.lines[k].p[0], lane0, lane1);
          if (Every || dst[k][0] != nullptr) detail::store2(dst[k][0] + t + s, lane0);
          if (Every || dst[k][1] != nullptr) detail::store2(dst[k][1] + t + s, lane1);
        }
      }
    }
    for (; s < len; ++s) {
      std::array<T, NT> x;
#pragma GCC unroll 8
      for (std::size_t i = 0; i < NT; ++i) {
        std::array<double, G> v;
        for (std::size_t g = 0; g < G; ++g) v[g] = src[i][g][t + s];
        x[i] = make<G>(v);
      }
      const Out<T, NL> o = step(state, x, row(s));
      put_row<Same>(s, o.push);
#pragma GCC unroll 8
      for (std::size_t k = 0; k < NL; ++k)
        for (std::size_t g = 0; g < G; ++g)
          if (Every || dst[k][g] != nullptr) dst[k][g][t + s] = lane<G>(o.lines[k], g);
    }
    return state;
  }

  // The magnitudes lane g of the pass takes in at bar `at` of the run (over
  // double) or at it and the three bars after it (over a Quad).
  template <class W, class M, std::size_t NT>
  [[gnu::always_inline]] static M magnitude(const Taps<G, NT>& src, std::size_t g, std::ptrdiff_t at,
                                            std::size_t k = 0) {
    std::array<const double*, NT> lane_taps;
    for (std::size_t i = 0; i < NT; ++i) lane_taps[i] = src[i][g];
    if constexpr (windows_of<W>() == 1) return W::template magnitude<M>(lane_taps, at);
    else return W::template magnitude<M>(lane_taps, at, k);
  }

  // Bars t + from .. t + to − 1 one at a time, rows from .. to − 1: each
  // stepped as `stretch` steps it, then each tracker in `asks` (bit g * N +
  // k: lane g's window k) is asked, and a lane's window is taken afresh
  // where its tracker says so: a tap window of several by running the bar
  // again (W::redo), before the ring's window is asked about the value the
  // bar pushed; a ring's window from its rows. Out of line, the state and
  // the trackers in and out by value.
  template <class W, bool Every, bool Same, class State, std::size_t NT, std::size_t NL, class Step>
  [[gnu::noinline, gnu::flatten]] std::pair<State, std::array<window_watch::Tracker, G * windows_of<W>()>> careful(
      std::size_t t, std::size_t from, std::size_t to, State state,
      std::array<window_watch::Tracker, G * windows_of<W>()> tr, unsigned asks, const Taps<G, NT> src,
      const Lines<G, NL> dst, Step& step) {
    constexpr std::size_t N = windows_of<W>();
    for (std::size_t s = from; s < to; ++s) {
      std::array<T, NT> x;
      for (std::size_t i = 0; i < NT; ++i) {
        std::array<double, G> v;
        for (std::size_t g = 0; g < G; ++g) v[g] = src[i][g][t + s];
        x[i] = make<G>(v);
      }
      [[maybe_unused]] const State before = state;
      const Out<T, NL> o = step(state, x, row(s));
      put_row<Same>(s, o.push);
      for (std::size_t k = 0; k < NL; ++k)
        for (std::size_t g = 0; g < G; ++g)
          if (Every || dst[k][g] != nullptr) dst[k][g][t + s] = lane<G>(o.lines[k], g);
      const auto bar = static_cast<std::ptrdiff_t>(t + s);
      const v2d* const rows = rows_;
      for (std::size_t g = 0; g < G; ++g) {
        const std::uint64_t p = period_[g];
        if constexpr (!kRing<W>) {
          if (!((asks >> g) & 1u) || !tr[g].enter(magnitude<W, double>(src, g, bar), bar)) continue;
          // Lane g's window: rows s + 1 .. s + p, the bar's value last.
          const auto values = W::refresh(state, g, [rows, s, g](std::uint64_t k) { return rows[s + 1 + k][g]; });
          for (std::size_t k = 0; k < NL; ++k)
            if (dst[k][g] != nullptr) dst[k][g][t + s] = values[k];
          const std::ptrdiff_t first = bar - (tr[g].span() - 1);
          tr[g].restart(bar, [&](std::int64_t k) { return magnitude<W, double>(src, g, first + k); });
        } else {
          if constexpr (N > 1) {
            unsigned fresh = 0;
            for (std::size_t k = 0; k + 1 < N; ++k)
              if ((asks >> (g * N + k)) & 1u)
                fresh |= static_cast<unsigned>(tr[g * N + k].enter(magnitude<W, double>(src, g, bar, k), bar)) << k;
            if (fresh != 0) {
              std::array<const double*, NT> at;
              for (std::size_t i = 0; i < NT; ++i) at[i] = src[i][g] + t + s;
              const Out<double, NL> v = W::redo(state, before, g, fresh, at, rows_[s][g]);
              rows_[s + p][g] = v.push;
              for (std::size_t k = 0; k < NL; ++k)
                if (dst[k][g] != nullptr) dst[k][g][t + s] = v.lines[k];
              for (std::size_t k = 0; k + 1 < N; ++k) {
                if (!((fresh >> k) & 1u)) continue;
                window_watch::Tracker& w = tr[g * N + k];
                const std::ptrdiff_t first = bar - (w.span() - 1);
                w.restart(bar, [&](std::int64_t j) { return magnitude<W, double>(src, g, first + j, k); });
              }
            }
          }
          window_watch::Tracker& ring = tr[g * N + N - 1];
          if (!((asks >> (g * N + N - 1)) & 1u) || !ring.enter(std::fabs(rows_[s + p][g]), bar)) continue;
          const auto values = W::refresh(state, g, [rows, s, g](std::uint64_t k) { return rows[s + 1 + k][g]; });
          for (std::size_t k = 0; k < NL; ++k)
            if (dst[k][g] != nullptr) dst[k][g][t + s] = values[k];
          ring.restart(bar, [&](std::int64_t k) { return std::fabs(rows[s + 1 + static_cast<std::size_t>(k)][g]); });
        }
      }
    }
    return {state, tr};
  }

  // `stretch` with the trackers, as window_watch::blocks: 64 bars at a time
  // where every lane's trackers settle them, else four at a time where one
  // test settles the four, else one at a time (careful). The ring's window
  // takes in values the step computes, so its test follows the steps: a
  // block it cannot settle runs again from the state before it, up to its
  // first bar that needs a tracker's `enter`.
  template <class W, bool Every, bool Same, class State, std::size_t NT, std::size_t NL, class Step>
  [[gnu::flatten]] State watched_stretch(std::size_t t, std::size_t len, State state,
                                         std::array<window_watch::Tracker, G * windows_of<W>()>& trackers,
                                         const Taps<G, NT> src, const Lines<G, NL> dst, Step& step) {
    constexpr std::size_t N = windows_of<W>(), Tapped = kTapped<W>;
    constexpr unsigned kEvery = (1u << (G * N)) - 1;
    constexpr auto kBlock = static_cast<std::size_t>(window_watch::Tracker::kBlock);
    std::array<window_watch::Tracker, G * N> tr = trackers;
    // Bars s .. s + 3 as `stretch` steps them.
    const auto run4 = [&](std::size_t s) __attribute__((always_inline)) {
#pragma GCC unroll 4
      for (std::size_t b = s; b < s + 4; b += (G == 2 ? 2 : 1)) {
        if constexpr (G == 2) {
          std::array<T, NT> now, next;
#pragma GCC unroll 8
          for (std::size_t i = 0; i < NT; ++i)
            lane_walk::transpose(detail::load2(src[i][0] + t + b), detail::load2(src[i][1] + t + b), now[i].p[0],
                                 next[i].p[0]);
          const Out<T, NL> first = step(state, now, row(b));
          put_row<Same>(b, first.push);
          const Out<T, NL> second = step(state, next, row(b + 1));
          put_row<Same>(b + 1, second.push);
#pragma GCC unroll 8
          for (std::size_t k = 0; k < NL; ++k) {
            v2d lane0, lane1;
            lane_walk::transpose(first.lines[k].p[0], second.lines[k].p[0], lane0, lane1);
            if (Every || dst[k][0] != nullptr) detail::store2(dst[k][0] + t + b, lane0);
            if (Every || dst[k][1] != nullptr) detail::store2(dst[k][1] + t + b, lane1);
          }
        } else {
          std::array<T, NT> x;
#pragma GCC unroll 8
          for (std::size_t i = 0; i < NT; ++i) x[i] = src[i][0][t + b];
          const Out<T, NL> o = step(state, x, row(b));
          put_row<Same>(b, o.push);
#pragma GCC unroll 8
          for (std::size_t k = 0; k < NL; ++k)
            if (Every || dst[k][0] != nullptr) dst[k][0][t + b] = lane<G>(o.lines[k], 0);
        }
      }
    };
    // The tap windows' magnitudes at bars `bar` .. bar + 3 of the run, and
    // the ring's at rows s .. s + 3 (what those bars pushed).
    const auto tapped = [&](std::size_t bar) __attribute__((always_inline)) {
      std::array<numeric::Quad, G * Tapped> m;
      if constexpr (Tapped > 0)
        for (std::size_t g = 0; g < G; ++g)
          for (std::size_t k = 0; k < Tapped; ++k)
            m[g * Tapped + k] = magnitude<W, numeric::Quad>(src, g, static_cast<std::ptrdiff_t>(bar), k);
      return m;
    };
    const auto pushed = [&](std::size_t s) __attribute__((always_inline)) {
      std::array<numeric::Quad, G> m;
      for (std::size_t g = 0; g < G; ++g) m[g] = pushed4(s + period_[g], g);
      return m;
    };
    // Four bars as window_watch::walk takes them: one test, and where it
    // finds small values, window_watch::kDense groups without a branch on
    // them. `ring_careful`: the ring's window took four bars one at a time.
    unsigned dense = dense_;
    bool ring_careful = false;
    const auto group = [&](std::size_t s) __attribute__((always_inline)) {
      const auto bar = static_cast<std::ptrdiff_t>(t + s);
      std::array<numeric::Quad, G * Tapped> m;
      unsigned odd = 0;
      if constexpr (Tapped > 0) {
        m = tapped(t + s);
        for (std::size_t g = 0; g < G; ++g)
          for (std::size_t k = 0; k < Tapped; ++k)
            if (dense == 0) odd |= tr[g * N + k].odd(m[g * Tapped + k]);
      }
      if (dense == 0 && odd == 0) [[likely]] {
        for (std::size_t g = 0; g < G; ++g)
          for (std::size_t k = 0; k < Tapped; ++k) tr[g * N + k].passed4(bar);
      } else {
        dense = dense == 0 ? window_watch::kDense - 1 : dense - 1;
        unsigned asks = 0;
        for (std::size_t g = 0; g < G; ++g)
          for (std::size_t k = 0; k < Tapped; ++k)
            asks |= static_cast<unsigned>(tr[g * N + k].troubled4(m[g * Tapped + k], bar)) << (g * N + k);
        if (asks != 0) [[unlikely]] {
          // Every window of the lanes one at a time (one that settled the
          // bars takes them again to the same end: its newest large value
          // stays the newest), and a ring's is asked after.
          std::tie(state, tr) = careful<W, Every, Same>(t, s, s + 4, state, tr, kEvery, src, dst, step);
          return;
        }
      }
      [[maybe_unused]] const State before = state;
      run4(s);
      if constexpr (kRing<W>) {
        // The ring's window on the four values each lane pushed: where a
        // tracker cannot settle them, the four run again one at a time.
        const std::array<numeric::Quad, G> p = pushed(s);
        unsigned odd_ring = 0;
        for (std::size_t g = 0; g < G; ++g) odd_ring |= tr[g * N + N - 1].odd(p[g]);
        if (odd_ring == 0) [[likely]] {
          for (std::size_t g = 0; g < G; ++g) tr[g * N + N - 1].passed4(bar);
          return;
        }
        unsigned asks = 0;
        for (std::size_t g = 0; g < G; ++g)
          asks |= static_cast<unsigned>(tr[g * N + N - 1].troubled4(p[g], bar)) << (g * N + N - 1);
        if (asks != 0) [[unlikely]] {
          ring_careful = true;
          std::tie(state, tr) = careful<W, Every, Same>(t, s, s + 4, before, tr, asks, src, dst, step);
        }
      }
    };
    bool scanning = scanning_, ring_scanning = ring_scanning_, ring_troubled = ring_troubled_;
    std::size_t s = 0;
    for (; s + kBlock <= len; s += kBlock) {
      const std::size_t bar = t + s;
      if constexpr (kRing<W>) {
        // After a block whose ring window took bars one at a time (a series
        // whose returns cross 0, bars without a trade), the next goes four
        // bars at a time from the start: one run of the steps, where a
        // block would most likely run twice. The first block without such
        // bars goes back to blocks.
        if (ring_troubled) {
          ring_careful = false;
          for (std::size_t b = s; b < s + kBlock; b += 4) group(b);
          ring_troubled = ring_careful;
          continue;
        }
      }
      std::int64_t clear = window_watch::Tracker::kBlock;
      // Tap window i = g * Tapped + k, the ring's of lane g (a walk without
      // tap windows asks none: the divisor only keeps its division defined).
      const auto tap_tracker = [&](std::size_t i) __attribute__((always_inline)) -> window_watch::Tracker& {
        constexpr std::size_t kTaps = Tapped > 0 ? Tapped : 1;
        return tr[i / kTaps * N + i % kTaps];
      };
      const auto ring_tracker = [&](std::size_t g) __attribute__((always_inline)) -> window_watch::Tracker& {
        return tr[g * N + N - 1];
      };
      window_watch::Settled<G * Tapped> taps_settled;
      if constexpr (Tapped > 0) {
        taps_settled = window_watch::settle_block<G * Tapped>(tap_tracker, bar, tapped, !scanning);
        scanning = taps_settled.any;
        clear = taps_settled.at / 4 * 4;
      }
      if (clear != 0) {
        if constexpr (kRing<W>) {
          const State before = state;
          for (std::size_t b = s; b < s + static_cast<std::size_t>(clear); b += 4) run4(b);
          const window_watch::Settled<G> ring = window_watch::settle_block<G>(
              ring_tracker, bar, [&](std::size_t b) __attribute__((always_inline)) { return pushed(b - t); },
              !ring_scanning, clear);
          ring_scanning = ring.any;
          if (const std::int64_t settled = ring.at / 4 * 4; settled < clear) [[unlikely]] {
            // The rows the first run wrote past `settled` are each written
            // again before a later bar reads them.
            state = before;
            clear = settled;
            ring_troubled = true;
            for (std::size_t b = s; b < s + static_cast<std::size_t>(clear); b += 4) run4(b);
          }
          window_watch::pass_block<G>(ring_tracker, ring, bar, clear);
        } else {
          for (std::size_t b = s; b < s + static_cast<std::size_t>(clear); b += 4) run4(b);
        }
        if constexpr (Tapped > 0) {
          window_watch::pass_block<G * Tapped>(tap_tracker, taps_settled, bar, clear);
        }
      }
      for (std::size_t b = s + static_cast<std::size_t>(clear); b < s + kBlock; b += 4) group(b);
    }
    for (; s + 4 <= len; s += 4) group(s);
    if (s < len) std::tie(state, tr) = careful<W, Every, Same>(t, s, len, state, tr, kEvery, src, dst, step);
    trackers = tr;
    dense_ = dense;
    scanning_ = scanning;
    ring_scanning_ = ring_scanning;
    ring_troubled_ = ring_troubled;
    return state;
  }

  // Rows 0 .. p − 1 hold each lane's last p values, oldest first; the ring
  // has moved on by `run` writes.
  void put_back() {
    for (std::size_t g = 0; g < G; ++g) {
      Buffer<double>& b = *rings_[g];
      const std::uint64_t p = period_[g];
      b.move_on(run_);
      std::uint64_t slot = b.index;
      for (std::uint64_t k = 0; k < p; ++k) {
        b.vals[slot] = rows_[k][g];
        if (++slot == p) slot = 0;
      }
    }
  }

  std::array<Buffer<double>*, G> rings_{};
  std::array<std::uint64_t, G> period_{};
  std::size_t run_;
  std::uint64_t stretch_ = 0;
  v2d* rows_ = nullptr;
  unsigned dense_ = 0;  // groups left without the branch (watched_stretch)
  // Whether the last block's tap windows (ring window) held small values:
  // the next is scanned without a sweep first (window_watch::settle_block).
  bool scanning_ = false;
  bool ring_scanning_ = false;
  // Whether the last block's ring window took bars one at a time: the next
  // goes four at a time (watched_stretch).
  bool ring_troubled_ = false;
};

}  // namespace orvik::indicators::simd_indicators::ring_pass
