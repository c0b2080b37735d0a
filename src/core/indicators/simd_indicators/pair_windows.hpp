#pragma once
// The windows of a pass of a pair of lanes (or a lone lane) over two series
// of a ring each, for the asset lanes of the two-sum money flows (chaikinmf,
// mfi), as rows (flow_rows.hpp): the two series of the lanes' values, a lane
// vector a bar, the window before a block (each ring gathered oldest first)
// and then the block's bars, which the pass forms a block at a time, four
// bars to an operation, before its loop runs them; beside them each lane's
// magnitudes, the row its watch reads (window_watch.hpp), and the sums each
// bar leaves, from which the lines are formed after the loop, four bars to
// an operation. After the run each ring takes its lane's last p values back
// in its own phase.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "indicators/flow_rows.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::pair_windows {

template <std::size_t G>
struct Windows {
  std::uint64_t p;
  std::size_t block;
  // Cell p + t: bar t of the block; cells 0 .. p − 1 the window before it.
  std::array<std::unique_ptr<Lanes<G>[]>, 2> series;
  // Cell t: the two sums after bar t of the block.
  std::array<std::unique_ptr<Lanes<G>[]>, 2> sums;
  // Lane j's magnitudes, laid out as the series.
  std::array<std::unique_ptr<double[]>, G> magnitudes;

  // Half the one-series block: a pass's rows are four times a one-series
  // run's, and rows of more than the allocator keeps at the top of its heap
  // went back to the system after every call, each call then faulting its
  // pages in again.
  Windows(std::uint64_t period, std::size_t run)
      : p(period), block(std::min(flow_rows::block_of(period, run), std::max<std::size_t>(flow_rows::kBlock / 2, period))) {
    for (std::size_t i = 0; i < 2; ++i) {
      series[i] = flow_rows::cells<Lanes<G>>(p + block);
      sums[i] = flow_rows::cells<Lanes<G>>(block);
    }
    for (auto& m : magnitudes) m = flow_rows::cells<double>(p + block);
  }

  // From the rings whose oldest slots are index(j): get(j, slot, i), lane j's
  // value of series i in a slot; magnitude(a, b), what a bar of values a and
  // b puts into the sums.
  template <class Index, class Get, class Magnitude>
  void gather(Index&& index, Get&& get, Magnitude&& magnitude) {
    for (std::size_t j = 0; j < G; ++j) {
      for (std::uint64_t k = 0, slot = index(j); k < p; ++k, slot = slot + 1 == p ? 0 : slot + 1) {
        const double a = get(j, slot, 0), b = get(j, slot, 1);
        magnitudes[j][k] = magnitude(a, b);
        // A lone lane keeps its values in both halves.
        for (std::size_t g = j; g < (G == 1 ? 2 : j + 1); ++g) {
          series[0][k].p[0][g] = a;
          series[1][k].p[0][g] = b;
        }
      }
    }
  }

  // Where a block's bars go, by value: the loop that forms them keeps the
  // pointers in registers (read through the windows, they would be loaded
  // again after every store).
  struct Fill {
    Lanes<G>* a;
    Lanes<G>* b;
    std::array<double*, G> m;
    // Four bars from bar k of the block: lane j's values of the two series
    // a[j], b[j], their magnitudes m[j].
    [[gnu::always_inline]] void put(std::size_t k, const std::array<numeric::Quad, G>& va,
                                    const std::array<numeric::Quad, G>& vb,
                                    const std::array<numeric::Quad, G>& vm) const {
      flow_rows::store_pairs(va[0], va[G - 1], a + k);
      flow_rows::store_pairs(vb[0], vb[G - 1], b + k);
      for (std::size_t j = 0; j < G; ++j) vm[j].store(m[j] + k);
    }
    // One bar so.
    [[gnu::always_inline]] void put(std::size_t k, const std::array<double, G>& va, const std::array<double, G>& vb,
                                    const std::array<double, G>& vm) const {
      a[k].p[0] = numeric::v2d{va[0], va[G - 1]};
      b[k].p[0] = numeric::v2d{vb[0], vb[G - 1]};
      for (std::size_t j = 0; j < G; ++j) m[j][k] = vm[j];
    }
  };
  Fill fill() const {
    Fill f{series[0].get() + p, series[1].get() + p, {}};
    for (std::size_t j = 0; j < G; ++j) f.m[j] = magnitudes[j].get() + p;
    return f;
  }

  // After a block of `len` bars but the run's last: the window before the
  // next.
  void slide(std::size_t len) {
    for (auto& s : series) flow_rows::slide(s.get(), p, len);
    for (auto& m : magnitudes) flow_rows::slide(m.get(), p, len);
  }

  // Lane j's window after the run, whose last block held `len` bars, back
  // into its ring after a run of `run` bars: put(slot, a, b) from the slot
  // the run left oldest on, which is where the one-series step would have
  // put it.
  template <class Ring, class Put>
  void scatter(std::size_t j, Ring& ring, std::uint64_t run, std::size_t len, Put&& put) const {
    ring.move_on(run);
    for (std::uint64_t k = 0, slot = ring.index; k < p; ++k, slot = slot + 1 == p ? 0 : slot + 1)
      put(slot, series[0][len + k].p[0][j], series[1][len + k].p[0][j]);
  }
};

// The inputs of the block after the one a loop runs, the first half of them
// asked of memory while it runs. A block's rows are formed in a pass over
// its inputs alone, which beyond the cache (many long series) waited on
// memory while the loop over the block before left it idle; the whole next
// block asked for in the loop made the loop wait instead, where half of it
// keeps memory busy through both. Bar t of the running block asks for the
// lines of bar t / 2 of the next, each line once.
template <std::size_t N>
struct Ahead {
  std::array<const double*, N> inputs;  // the next block's first bar, each series of each lane
  std::size_t bars;                     // the next block's length (0: none)
  [[gnu::always_inline]] void fetch(std::size_t t) const {
    if (t % 16 == 0 && t / 2 < bars) {
#pragma GCC unroll 16
      for (std::size_t k = 0; k < N; ++k) __builtin_prefetch(inputs[k] + t / 2, 0, 2);
    }
  }
};

// A pass's run of `run` bars a block at a time: each block's rows formed
// first, then body(t0, len, ahead) runs the block (its loop and lines; bar t
// of the block is bar t0 + t of the run), calling ahead.fetch(t) at each bar
// t. form(j, at, t, a, b, m) sets what lane j's bars from bar t of the run on
// put into the rows: a and b their values of the two series, m their
// magnitudes, over numeric::Quad (four bars, at(s) their prices of series s)
// and over double (one bar) alike, j a constant; returned as an array, the
// three went to the stack and back. The lanes' series go by value: read
// through `bars`, each pointer was loaded again after every store to the
// rows. Returns the last block's length (scatter).
template <std::size_t G, class Series, class Form, class Body>
[[gnu::always_inline]] inline std::size_t blocks(Windows<G>& w, const Series* bars, std::size_t run, Form&& form,
                                                 Body&& body) {
  using numeric::Quad;
  const auto fill = w.fill();
  std::array<Series, G> in;
  for (std::size_t j = 0; j < G; ++j) in[j] = bars[j];
  std::size_t t0 = 0;
  for (;;) {
    const std::size_t len = std::min(w.block, run - t0);
    std::size_t k = 0;
    for (; k + 4 <= len; k += 4) {
      std::array<Quad, G> a, b, m;
      window_watch::each_index<G>([&](const auto j) __attribute__((always_inline)) {
        const auto at = [&](std::size_t series) { return Quad::load(in[j][series] + t0 + k); };
        form(j, at, t0 + k, a[j], b[j], m[j]);
      });
      fill.put(k, a, b, m);
    }
    for (; k < len; ++k) {
      std::array<double, G> a, b, m;
      window_watch::each_index<G>([&](const auto j) __attribute__((always_inline)) {
        const auto at = [&](std::size_t series) { return in[j][series][t0 + k]; };
        form(j, at, t0 + k, a[j], b[j], m[j]);
      });
      fill.put(k, a, b, m);
    }
    Ahead<G * std::tuple_size_v<Series>> ahead;
    ahead.bars = std::min(w.block, run - t0 - len);
    for (std::size_t j = 0; j < G; ++j)
      for (std::size_t s = 0; s < std::tuple_size_v<Series>; ++s)
        ahead.inputs[j * std::tuple_size_v<Series> + s] = in[j][s] + t0 + len;
    body(t0, len, ahead);
    if (t0 + len == run) return len;
    w.slide(len);
    t0 += len;
  }
}

// The lanes of a pass whose bit is set in `fresh` (a lone lane in both
// halves), as a mask, and whether that is every lane.
template <std::size_t G>
inline numeric::Mask<G> lanes_in(unsigned fresh) {
  numeric::Mask<G> m;
  const auto lane = [&](std::size_t j) { return ((fresh >> j) & 1u) != 0 ? std::int64_t{-1} : std::int64_t{0}; };
  m.p[0] = numeric::v2m{lane(0), lane(G - 1)};
  return m;
}
template <std::size_t G>
inline bool every_lane(unsigned fresh) {
  return (fresh & ((1u << G) - 1)) == (1u << G) - 1;
}

// f(x, t, fa, fb) for each bar t of [from, to) of a block, in order, fa and
// fb the sums of the lanes' windows of rows a and b (w.series) after bar t
// (cells t + 1 .. t + p) taken afresh as the one-series step takes its own,
// from 0.0, oldest first: compiled per short span (window_watch::by_span), a
// straight line.
template <std::size_t G, class S, class F>
[[gnu::always_inline]] inline S each_afresh(S x, const Lanes<G>* a, const Lanes<G>* b, std::uint64_t p,
                                            std::size_t from, std::size_t to, F&& f) {
  return window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
    for (std::size_t t = from; t < to; ++t) {
      Lanes<G> fa = Lanes<G>::zero(), fb = Lanes<G>::zero();
      window_watch::afresh_each(0, span, [&](std::uint64_t k) {
        fa = fa + a[t + 1 + k];
        fb = fb + b[t + 1 + k];
      });
      x = f(x, t, fa, fb);
    }
    return x;
  });
}

// Of a pair of sums, those of the lanes `in` takes afresh (`all`: every
// lane) from `fresh`, the others as they slid.
template <std::size_t G>
[[gnu::always_inline]] inline Lanes<G> taken(const Lanes<G>& fresh, const Lanes<G>& slid, const numeric::Mask<G>& in,
                                             bool all) {
  return all ? fresh : numeric::select(in, fresh, slid);
}

// The loops of a pass over two window sums whose rows a and b hold a bar's
// entering value p cells after its leaving one, as pair_windows::run takes
// them: plain slides both sums (`sums(x)`: references to them) by `move`,
// careful takes the lanes in `fresh` afresh in place of their slide, and
// `after(x, t)` ends each bar.
template <std::size_t G, class X, class Sums, class Move, class After>
[[gnu::always_inline]] inline auto two_sums(const Lanes<G>* a, const Lanes<G>* b, std::uint64_t p, Sums sums, Move move,
                                            After after) {
  const auto plain = [=](X x, std::size_t from, std::size_t to) {
    for (std::size_t t = from; t < to; ++t) {
      auto [sa, sb] = sums(x);
      sa = move(sa, a[p + t], a[t]);
      sb = move(sb, b[p + t], b[t]);
      x = after(x, t);
    }
    return x;
  };
  const auto careful = [=](X x, std::size_t from, std::size_t to, unsigned fresh) {
    const numeric::Mask<G> in = lanes_in<G>(fresh);
    const bool all = every_lane<G>(fresh);
    return each_afresh<G>(x, a, b, p, from, to,
                          [&](X y, std::size_t t, const Lanes<G>& fa, const Lanes<G>& fb) __attribute__((always_inline)) {
                            auto [sa, sb] = sums(y);
                            if (!all) {
                              sa = move(sa, a[p + t], a[t]);
                              sb = move(sb, b[p + t], b[t]);
                            }
                            sa = taken(fa, sa, in, all);
                            sb = taken(fb, sb, in, all);
                            return after(y, t);
                          });
  };
  return std::pair{plain, careful};
}

// A block's bars [0, bars) through the decisions of its lanes' windows
// (lane_walk::own_loop, a window of p values a lane, lane j's watch in
// states[j]->watch, its magnitudes the row of `w`): plain(x, from, to) the
// bars sliding, careful(x, from, to, fresh) each with the lanes in `fresh`
// taken afresh.
template <std::size_t G, class S, class State, class Plain, class Careful>
S run(S x, State* const* states, const Windows<G>& w, std::size_t bars, const Plain& plain, const Careful& careful) {
  return lane_walk::own_loop<G>(
      x, [states](std::size_t j, std::size_t) -> window_watch::Watch& { return states[j]->watch; },
      [&w](std::size_t, std::size_t) { return w.p; }, bars,
      [&w](std::size_t j) { return window_watch::Values{w.magnitudes[j].get() + w.p}; }, plain, careful);
}

}  // namespace orvik::indicators::simd_indicators::pair_windows
