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

 private:
  static constexpr std::uint64_t kStretch = 2048;
  using T = Pass<G>;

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
};

}  // namespace orvik::indicators::simd_indicators::ring_pass
