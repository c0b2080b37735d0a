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
#include "indicators/window_refresh.hpp"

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

// The slot of a full ring of `capacity` slots that holds its k-th oldest
// value, the oldest being at `index`.
inline std::uint64_t oldest_plus(std::uint64_t index, std::uint64_t k, std::uint64_t capacity) {
  return k < capacity - index ? index + k : k - (capacity - index);
}

// Where a full ring's oldest value stands after `run` more bars: the
// one-series step writes one slot per bar, so its phase moves on by `run`.
inline std::uint64_t after(std::uint64_t index, std::uint64_t run, std::uint64_t capacity) {
  return oldest_plus(index, run % capacity, capacity);
}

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
// (`capacity` = the last back), `series` values a slot. A description W holds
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
//   static double& sum(Sums<double>&, std::size_t series, std::size_t back);  // that window's sum of that series
// enter and move (the sums moved, then lines_of them) are the one-series
// step's templates, so every lane rounds as that step; each ring goes back in
// the one-series layout, its phase moved on by the run.
//
// A window whose leaving entry is far larger than the rest of it takes its
// sums afresh at that bar, as the one-series step does (window_refresh.hpp,
// deciding on the entries the sums hold). The walks test nothing: once a
// block's entries are written, they are looked at (detail::suspects) for a
// bar where the entries leaving a window may be large beside the entering
// ones, and a lane with such a bar takes the block again alone
// (detail::again), from its sums before the block.
template <class W>
using Backs = std::array<std::uint64_t, W::backs>;  // ascending; the last is the ring's capacity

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
  std::uint64_t slot = after(ring.index, run, p);
  ring.index = slot;
  ring.prev_idx = slot == 0 ? p - 1 : slot - 1;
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

// The magnitude of entry c of a bar of several series, one at a time: the
// largest of its series' magnitudes there.
template <std::size_t Stride, std::size_t H>
double magnitude_at(const std::array<const double*, H>& series, std::size_t c) {
  double m = 0.0;
  for (std::size_t i = 0; i < H; ++i) {
    double a;
    std::memcpy(&a, series[i] + c * Stride, sizeof a);
    a = std::fabs(a);
    m = a > m ? a : m;
  }
  return m;
}

// The magnitude of each entry of a bar of several series, the largest of its
// series' magnitudes there (what window_refresh::suspect compares of a bar):
// mag[c] for c in [0, count), from the doubles series[i][c · Stride]. Where
// a value is NaN the magnitude may take it or pass it over: `leaves` decides
// no there.
template <std::size_t Stride, std::size_t H>
void magnitudes(const std::array<const double*, H>& series, std::size_t count, double* mag) {
  using v4 = numeric::v4d;
  using m4 = numeric::v4m;
  constexpr std::int64_t kMagnitude = 0x7fffffffffffffff;
  std::size_t c = 0;
  if constexpr (Stride == 1) {
    const m4 magnitude = {kMagnitude, kMagnitude, kMagnitude, kMagnitude};
    for (; c + 4 <= count; c += 4) {
      v4 m = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 8
      for (std::size_t i = 0; i < H; ++i) {
        v4 a;
        std::memcpy(&a, series[i] + c, sizeof a);
        a = (v4)((m4)a & magnitude);  // the sign bits cleared
        m = a > m ? a : m;
      }
      std::memcpy(mag + c, &m, sizeof m);
    }
  }
  for (; c < count; ++c) mag[c] = magnitude_at<Stride>(series, c);
}

// The Range of the magnitudes `magnitudes` would write, without writing
// them: what the look asks first, and most often all it asks. Two chains of
// minima and maxima, so that it runs at the rate of its loads.
template <std::size_t Stride, std::size_t H>
window_refresh::Range magnitude_range(const std::array<const double*, H>& series, std::size_t count) {
  window_refresh::Range r;
  std::size_t c = 0;
  if constexpr (Stride == 1) {
    using v4 = numeric::v4d;
    using m4 = numeric::v4m;
    constexpr std::int64_t kMagnitude = 0x7fffffffffffffff;
    constexpr double kInf = __builtin_inf();
    const m4 magnitude = {kMagnitude, kMagnitude, kMagnitude, kMagnitude};
    std::array<v4, 2> lo = {v4{kInf, kInf, kInf, kInf}, v4{kInf, kInf, kInf, kInf}};
    std::array<v4, 2> hi = {-lo[0], -lo[0]};
    for (; c + 8 <= count; c += 8) {
#pragma GCC unroll 2
      for (std::size_t k = 0; k < 2; ++k) {
        v4 m = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 8
        for (std::size_t i = 0; i < H; ++i) {
          v4 a;
          std::memcpy(&a, series[i] + c + 4 * k, sizeof a);
          a = (v4)((m4)a & magnitude);  // the sign bits cleared
          m = a > m ? a : m;
        }
        lo[k] = m < lo[k] ? m : lo[k];
        hi[k] = m > hi[k] ? m : hi[k];
      }
    }
    for (std::size_t k = 0; k < 2; ++k)
      for (std::size_t l = 0; l < 4; ++l) {
        r.take(lo[k][l]);
        r.take(hi[k][l]);
      }
  }
  for (; c < count; ++c) r.take(magnitude_at<Stride>(series, c));
  return r;
}

// The lanes of `lanes` interleaved ones in mag (lane g of bar t at
// mag[lanes · t + g], bars from −backs[B − 1] on) that have a bar t in
// [0, n) where window_refresh::suspect may hold of the bar backs[k] before
// it, for some k: bit g for lane g. A stretch whose magnitudes are calm
// (window_refresh::Range) has none; else each window is scanned.
template <std::size_t B>
unsigned suspects(const double* mag, std::size_t lanes, const std::array<std::uint64_t, B>& backs, std::size_t n) {
  const std::size_t count = lanes * n, deepest = lanes * backs[B - 1];
  if (window_refresh::calm(mag - deepest, count + deepest)) [[likely]]
    return 0;
  const unsigned all = (1u << lanes) - 1;
  unsigned found = 0;
  for (std::size_t k = 0; k < B; ++k) {
    const double* const leaving = mag - lanes * backs[k];
    for (std::size_t c = 0; found != all && c < count; ++c) {
      c += window_refresh::next_suspect(leaving + c, mag + c, count - c);
      if (c < count) found |= 1u << (c % lanes);
    }
  }
  return found;
}

// Bars [0, n) of a block again for one lane alone, its sums before the block
// in `sums`: entry(i, t) is the lane's entry of series i at bar t of the
// block (back to -capacity), out[k] the cell of line k at bar 0 (null where
// not selected). Each bar is the lanes' step where no window's entry leaving
// is suspect; where one is, that window's sums are taken afresh by
// window_refresh::refresh, from the entries the window keeps, as the
// one-series step takes them.
template <class W, class Entry>
void again(typename W::template Sums<double>& sums, Entry&& entry, const Backs<W>& backs,
           const std::array<double*, W::lines>& out, std::size_t n) {
  constexpr std::size_t H = W::series, B = W::backs;
  std::array<std::vector<double>, H> kept;
  for (std::size_t t = 0; t < n; ++t) {
    const auto at = static_cast<std::ptrdiff_t>(t);
    std::array<double, H> e;
    std::array<std::array<double, H>, B> leaving;
    for (std::size_t i = 0; i < H; ++i) {
      e[i] = entry(i, at);
      for (std::size_t k = 0; k < B; ++k) leaving[k][i] = entry(i, at - static_cast<std::ptrdiff_t>(backs[k]));
    }
    typename W::template Sums<double> before = sums;
    std::array<double, W::lines> v = W::move(sums, e, leaving);
    bool fresh = false;
    for (std::size_t k = 0; k < B; ++k) {
      if (!window_refresh::suspect(leaving[k], e)) continue;
      std::array<std::span<const double>, H> window;
      std::array<double, H> f;
      std::array<double*, H> to;
      for (std::size_t i = 0; i < H; ++i) {
        kept[i].clear();
        for (std::uint64_t b = backs[k]; b-- > 0;) kept[i].push_back(entry(i, at - static_cast<std::ptrdiff_t>(b)));
        window[i] = kept[i];
        f[i] = W::sum(before, i, k);
        to[i] = &f[i];
      }
      if (!window_refresh::refresh(leaving[k], window, to)) continue;
      for (std::size_t i = 0; i < H; ++i) W::sum(sums, i, k) = f[i];
      fresh = true;
    }
    if (fresh) v = W::lines_of(sums, e);
    for (std::size_t k = 0; k < W::lines; ++k)
      if (out[k] != nullptr) out[k][t] = v[k];
  }
}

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
    const auto x = W::slot(a, oldest_plus(W::ring(a).index, k, cap));
    const auto y = W::slot(b, oldest_plus(W::ring(b).index, k, cap));
    for (std::size_t i = 0; i < H; ++i) h.series[i][k] = lane_pairs::pair<G>(x[i], y[i]);
  }
  std::array<typename W::template Sums<double>, G> sums;
  std::array<typename W::template Prev<double>, G> prevs;
  std::array<typename W::template Sums<double>*, G> sum_ptrs;
  std::array<typename W::template Prev<double>*, G> prev_ptrs;
  for (std::size_t g = 0; g < G; ++g) {
    sums[g] = W::sums(*states[g]);
    prevs[g] = W::prev(*states[g]);
    sum_ptrs[g] = &sums[g];
    prev_ptrs[g] = &prevs[g];
  }
  detail::Running<W, T> r{lane_walk::gather<G, W::template Sums>(sum_ptrs.data()),
                          lane_walk::gather<G, W::template Prev>(prev_ptrs.data())};

  std::array<std::array<const double*, G>, W::inputs> in;
  std::array<std::array<double*, G>, W::lines> out;
  for (std::size_t g = 0; g < G; ++g) {
    for (std::size_t k = 0; k < W::inputs; ++k) in[k][g] = bars[g][k];
    for (std::size_t k = 0; k < W::lines; ++k) out[k][g] = lines[g][k];
  }
  // The magnitudes of the history's entries, G to a bar (a lone lane's pair
  // holds it once), where the look needs them.
  std::vector<double> mag;
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t n = std::min(h.block, run - from);
    std::array<T*, H> at;
    for (std::size_t i = 0; i < H; ++i) at[i] = h.block_of(i);
    const typename W::template Sums<T> start = r.sums;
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
    // The block's entries, written by the walk, looked at with those before
    // it that its windows reach.
    std::array<const double*, H> entries;
    for (std::size_t i = 0; i < H; ++i) entries[i] = reinterpret_cast<const double*>(at[i] - cap);
    // Where their magnitudes are calm (window_refresh::Range) no bar is
    // suspect; else each window is scanned.
    const bool calm = G == 2 ? detail::magnitude_range<1>(entries, 2 * (cap + n)).calm()
                             : detail::magnitude_range<2>(entries, cap + n).calm();
    unsigned found = 0;
    if (!calm) [[unlikely]] {
      mag.resize(G * (cap + h.block));
      if constexpr (G == 2) detail::magnitudes<1>(entries, 2 * (cap + n), mag.data());
      else detail::magnitudes<2>(entries, cap + n, mag.data());
      found = detail::suspects(mag.data() + G * cap, G, backs, n);
    }
    if (found != 0) [[unlikely]] {
      // The lanes with such a bar take the block again alone, from their
      // sums before it.
      std::array<typename W::template Sums<double>, G> before;
      std::array<typename W::template Sums<double>*, G> before_ptrs;
      for (std::size_t g = 0; g < G; ++g) before_ptrs[g] = &before[g];
      auto first = start;
      lane_walk::scatter<G, W::template Sums>(first, before_ptrs.data());
      lane_walk::scatter<G, W::template Sums>(r.sums, sum_ptrs.data());
      for (std::size_t g = 0; g < G; ++g) {
        if ((found >> g & 1u) == 0) continue;
        sums[g] = before[g];
        std::array<double*, W::lines> cells;
        for (std::size_t k = 0; k < W::lines; ++k) cells[k] = out[k][g] == nullptr ? nullptr : out[k][g] + from;
        detail::again<W>(sums[g], [&](std::size_t i, std::ptrdiff_t t) { return at[i][t][g]; }, backs, cells, n);
      }
      r.sums = lane_walk::gather<G, W::template Sums>(sum_ptrs.data());
    }
    h.slide(n);
  }

  lane_walk::scatter<G, W::template Sums>(r.sums, sum_ptrs.data());
  lane_walk::scatter<G, W::template Prev>(r.prev, prev_ptrs.data());
  for (std::size_t g = 0; g < G; ++g) {
    W::set_sums(*states[g], sums[g]);
    W::set_prev(*states[g], prevs[g]);
    detail::put_ring<W>(*states[g], h, run, g);
  }
}

// K lanes of the same windows, each reading its own bars.
template <class W, std::size_t K>
void assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
            road_train::LaneStates<typename W::State, K> states, const Backs<W>& backs) {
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
    const auto x = W::slot(src, oldest_plus(W::ring(src).index, k, cap));
    for (std::size_t i = 0; i < H; ++i) h.series[i][k] = x[i];
  }
  typename W::template Prev<double> prev = W::prev(src);

  // The walk's lane records: each lane's sums.
  using Record = typename W::template Sums<double>;
  std::array<Record, K> sums;
  std::array<Record*, K> sum_ptrs;
  for (std::size_t j = 0; j < K; ++j) {
    sums[j] = W::sums(*states[j]);
    sum_ptrs[j] = &sums[j];
  }
  // The lanes' windows, each set once: the first lane with the same backs.
  std::array<std::size_t, K> same;
  for (std::size_t j = 0; j < K; ++j) {
    same[j] = j;
    for (std::size_t e = 0; e < j && same[j] == j; ++e)
      if (backs[e] == backs[j]) same[j] = e;
  }
  std::vector<double> mag;  // the magnitudes of the history's entries, where the look needs them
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
    // The block's entries, with those before it that its windows reach,
    // looked at for each set of windows.
    std::array<const double*, H> entries;
    for (std::size_t i = 0; i < H; ++i) entries[i] = at[i] - cap;
    std::array<bool, K> redo{};
    if (!detail::magnitude_range<1>(entries, cap + n).calm()) [[unlikely]] {
      mag.resize(cap + h.block);
      detail::magnitudes<1>(entries, cap + n, mag.data());
      for (std::size_t j = 0; j < K; ++j)
        redo[j] = same[j] == j ? detail::suspects(mag.data() + cap, 1, backs[j], n) != 0 : redo[same[j]];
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
    const std::array<Record, K> start = sums;
    lane_walk::walk<K, W::template Sums>(
        taps, lines, std::span<Record* const, K>(sum_ptrs), n,
        [](auto& s, const auto& x) {
          using T = std::remove_cvref_t<decltype(x[0])>;
          std::array<T, H> e;
          std::array<std::array<T, H>, B> leaving;
#pragma GCC unroll 8
          for (std::size_t i = 0; i < H; ++i) {
            e[i] = x[i];
            for (std::size_t k = 0; k < B; ++k) leaving[k][i] = x[H * (k + 1) + i];
          }
          return W::move(s, e, leaving);
        });
    // A lane with a bar the look found takes the block again alone, from
    // its sums before it.
    for (std::size_t j = 0; j < K; ++j) {
      if (!redo[j]) [[likely]] continue;
      sums[j] = start[j];
      detail::again<W>(sums[j], [&](std::size_t i, std::ptrdiff_t t) { return at[i][t]; }, backs[j], lines[j], n);
    }
    h.slide(n);
  }

  for (std::size_t j = 0; j < K; ++j) {
    W::set_sums(*states[j], sums[j]);
    W::set_prev(*states[j], prev);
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
