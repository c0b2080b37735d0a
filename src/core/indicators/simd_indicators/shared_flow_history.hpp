#pragma once
// The option-set lanes of the windowed two-sum indicators over high, low,
// close and volume (chaikinmf, mfi). All option sets stand at the same bar of
// the same series, so their windows are the newest p values of one history:
// the group keeps that history once (as long as its longest window),
// computes each bar's pair of values once, and every lane reads the pair
// leaving its own window p bars back. The values and the order of the sum
// updates are the one-series step's, so every lane's outputs and sums are bit
// for bit those of the one-series call under its period, and each ring goes
// back in the one-series layout.
//
// The history is linear, not a ring: the newest `capacity` pairs oldest
// first, followed by room for one block of bars. A block's pairs are computed
// first, then each pair of lanes runs over the block reading its entering
// pair at `capacity + t` and its leaving one at `capacity − p + t` (offsets
// that cannot wrap, p being at most the capacity), and the newest `capacity`
// pairs then slide to the front.
//
// Beside the pairs, the history keeps the age of the newest bar carrying
// each of the flow's marks (a nonzero flow on either side, a traded volume:
// window_age.hpp). The series is one, so the ages are too: a lane's window
// holds a marked bar while the age is below its period. And it keeps each
// bar's magnitude, what the bar puts into the sums (F::magnitude), which
// every lane's watch (window_watch.hpp) reads four bars at a time: a lane's
// sums are taken afresh from its window where the one-series sums are.
//
// A flow F gives:
//   using State (with `buffer`: capacity, index, prev_idx); kNotFull, the
//   fault of a lane whose ring is not its full period;
//   static bool full(const State&, p); static std::array<double, 2> sums(const State&);
//   static double get(const State&, slot, i); static void put(State&, slot, a, b);
//   F(const State& source, std::size_t block): what the flow carries from bar to bar;
//   void compute(const ad_simd::LaneBars&, std::size_t t, double& a, double& b);
//   kMarks, kMarked: std::array<std::size_t, kMarks>, mark i being a nonzero
//     value of the pair's element kMarked[i];
//   template <class T> static T move(sum, entering, leaving);
//   template <class T> static T value(sum_a, sum_b), where the window holds
//     a bar with every mark;
//   template <class T, class M> static T value(sum_a, sum_b, const std::array<M, kMarks>& in),
//     in[i] telling whether the window holds a bar with mark i;
//   void finish(State&, double sum_a, double sum_b) const;
//   static void set_ages(State&, const std::array<double, kMarks>& ages);
//   template <class T> static T magnitude(const T& a, const T& b): what a
//     bar's pair puts into the sums, for their watch (State::watch).
//
// The ages are integers and follow the bars without a branch: whether a
// bar's money flow is positive or negative is a coin toss.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::shared_flow_history {

// The fewest bars of a block; a block is at least as long as the history, so
// sliding costs at most one copy per bar.
inline constexpr std::size_t kBlock = 1024;

template <class F>
struct History {
  using State = typename F::State;

  std::uint64_t capacity;
  std::size_t block;
  std::array<std::vector<double>, 2> values;  // capacity + block each
  static constexpr std::size_t M = F::kMarks;
  std::array<std::int64_t, M> age;                // of the newest bar with each mark
  std::array<std::vector<std::int64_t>, M> ages;  // after each bar of a block
  std::int64_t oldest = 0;                        // the largest age of the block just computed
  std::vector<double> magnitudes;                 // of each bar of a block
  F flow;

  // From the ring of the given (full) state, oldest first.
  History(const State& source, std::size_t run)
      : capacity(source.buffer.capacity),
        block(std::min<std::size_t>(std::max<std::size_t>(kBlock, capacity), run)),
        values{std::vector<double>(capacity + block), std::vector<double>(capacity + block)},
        magnitudes(block),
        flow(source, block) {
    std::uint64_t slot = source.buffer.index;
    for (std::uint64_t k = 0; k < capacity; ++k) {
      values[0][k] = F::get(source, slot, 0);
      values[1][k] = F::get(source, slot, 1);
      if (++slot == capacity) slot = 0;
    }
    for (std::size_t i = 0; i < M; ++i) {
      ages[i].resize(block);
      age[i] = static_cast<std::int64_t>(window_age::newest_nonzero(values[F::kMarked[i]].data(), capacity));
    }
  }

  // The pairs of `bars` bars from bar 0 of the four series, after the
  // history, and the ages after each.
  void compute(const ad_simd::LaneBars& series, std::size_t bars) {
    for (std::size_t t = 0; t < bars; ++t) {
      flow.compute(series, t, values[0][capacity + t], values[1][capacity + t]);
      magnitudes[t] = F::magnitude(values[0][capacity + t], values[1][capacity + t]);
    }
    oldest = 0;
    for (std::size_t i = 0; i < M; ++i) {
      const double* v = values[F::kMarked[i]].data() + capacity;
      std::int64_t a = age[i], most = 0;
      for (std::size_t t = 0; t < bars; ++t) {
        a = (a + 1) & -static_cast<std::int64_t>(v[t] == 0.0);
        ages[i][t] = a;
        most = std::max(most, a);
      }
      age[i] = a;
      oldest = std::max(oldest, most);
    }
  }

  // After a block of `bars` bars: its newest `capacity` pairs to the front.
  void slide(std::size_t bars) {
    for (std::vector<double>& v : values) std::memmove(v.data(), v.data() + bars, capacity * sizeof(double));
  }

  // A lane's window of p pairs back into its ring, keeping the ring's phase:
  // its oldest pair moves `run` slots on from where it was, which is where
  // the one-series step would have put it.
  void write_state(State& s, std::uint64_t run, double sum_a, double sum_b, const window_watch::Watch& watch) const {
    auto& ring = s.buffer;
    const std::uint64_t p = ring.capacity;
    ring.move_on(run);
    std::uint64_t slot = ring.index;
    for (std::uint64_t k = capacity - p; k < capacity; ++k) {
      F::put(s, slot, values[0][k], values[1][k]);
      if (++slot == p) slot = 0;
    }
    flow.finish(s, sum_a, sum_b);
    s.watch = watch;
    std::array<double, M> lane;
    for (std::size_t i = 0; i < M; ++i) lane[i] = static_cast<double>(age[i]);
    F::set_ages(s, lane);
  }
};

// The bar values of one pass of G lanes over a block: `entering_*` hold the
// block's pairs, `magnitude` their magnitudes and ages[i] the ages of mark i
// after each bar; lane j's leaving pairs start at `leaving_*[j]` (its window
// after bar t is leaving_*[j][t + 1 .. t + p]), its period is periods[j];
// out[j] takes its values.
template <class F, std::size_t G>
struct Block {
  const double* entering_a;
  const double* entering_b;
  const double* magnitude;
  std::array<const std::int64_t*, F::kMarks> ages;
  const double* const* leaving_a;
  const double* const* leaving_b;
  const std::uint64_t* periods;
  double* const* out;

  // The sums after bar t: its pair enters every lane, each lane's leaves.
  [[gnu::always_inline]] void move(Lanes<G>& a, Lanes<G>& b, std::size_t t) const {
    a = F::move(a, Lanes<G>::splat(entering_a[t]), ad_simd::pair<G>(leaving_a[0][t], leaving_a[G - 1][t]));
    b = F::move(b, Lanes<G>::splat(entering_b[t]), ad_simd::pair<G>(leaving_b[0][t], leaving_b[G - 1][t]));
  }
  // Bar t's values from the sums into `out`; with `every` the windows hold a
  // bar with every mark, else the ages say which do (`window`: the periods).
  template <bool every>
  [[gnu::always_inline]] void put(const Lanes<G>& a, const Lanes<G>& b, const v2m& window, std::size_t t) const {
    if constexpr (every) {
      ad_simd::put<G>(F::value(a, b), out, t);
    } else {
      std::array<Mask<G>, F::kMarks> in;
      for (std::size_t i = 0; i < F::kMarks; ++i) in[i].p[0] = v2m{ages[i][t], ages[i][t]} < window;
      ad_simd::put<G>(F::value(a, b, in), out, t);
    }
  }
};

// Bars [from, to) of a pass one at a time: each lane of `asks` asks its
// tracker (bar `first + t` for bar t of the block), and a lane whose
// tracker says so has its sums taken afresh from its window after the bar,
// as the one-series step takes its own, before the bar's value. Out of line,
// the sums and trackers in and out by value.
template <class F, std::size_t G, bool every>
[[gnu::noinline, gnu::flatten]] std::tuple<Lanes<G>, Lanes<G>, std::array<window_watch::Tracker, G>> careful(
    Lanes<G> a, Lanes<G> b, std::array<window_watch::Tracker, G> tr, const Block<F, G> x, std::size_t first,
    std::size_t from, std::size_t to, unsigned asks) {
  const v2m window = {static_cast<std::int64_t>(x.periods[0]), static_cast<std::int64_t>(x.periods[G - 1])};
  for (std::size_t t = from; t < to; ++t) {
    const auto time = static_cast<std::int64_t>(first + t);
    x.move(a, b, t);
    for (std::size_t j = 0; j < G; ++j) {
      if (((asks >> j) & 1u) == 0 || !tr[j].enter(x.magnitude[t], time)) continue;
      const std::uint64_t p = x.periods[j];
      const double* oldest_a = x.leaving_a[j] + t + 1;
      const double* oldest_b = x.leaving_b[j] + t + 1;
      double fresh_a = 0.0, fresh_b = 0.0;
      for (std::uint64_t k = 0; k < p; ++k) {
        fresh_a = fresh_a + oldest_a[k];
        fresh_b = fresh_b + oldest_b[k];
      }
      a.set(j, fresh_a);
      b.set(j, fresh_b);
      tr[j].restart(time, [&](std::int64_t k) { return F::magnitude(oldest_a[k], oldest_b[k]); });
    }
    x.template put<every>(a, b, window, t);
  }
  return {a, b, tr};
}

// One pass of G lanes over the `bars` bars of a block, its trackers in and
// out. With `every` the windows hold a bar with every mark throughout (the
// ages stay below the periods), which ordinary data shows for the longer
// periods. Four bars at a time the lanes' trackers look at the bars'
// magnitudes, one test for the pair where none needs more.
template <class F, std::size_t G, bool every>
std::array<window_watch::Tracker, G> advance_pass(const Block<F, G> x, std::array<window_watch::Tracker, G> tr,
                                                  std::size_t first, double* sum_a, double* sum_b, std::size_t bars) {
  Lanes<G> a = ad_simd::load<G>(sum_a), b = ad_simd::load<G>(sum_b);
  const v2m window = {static_cast<std::int64_t>(x.periods[0]), static_cast<std::int64_t>(x.periods[G - 1])};
  const auto bar = [&](std::size_t t) __attribute__((always_inline)) {
    x.move(a, b, t);
    x.template put<every>(a, b, window, t);
  };
  window_watch::Groups().walk(
      tr, bars,
      [&](std::size_t t) __attribute__((always_inline)) {
        std::array<Quad, G> m;
        m.fill(Quad::load(x.magnitude + t));
        return m;
      },
      [&](std::size_t t) __attribute__((always_inline)) {
#pragma GCC unroll 4
        for (std::size_t k = t; k < t + 4; ++k) bar(k);
      },
      [&](std::size_t from, std::size_t to, unsigned asks) {
        std::tie(a, b, tr) = careful<F, G, every>(a, b, tr, x, first, from, to, asks);
      },
      static_cast<std::int64_t>(first));
  ad_simd::store<G>(a, sum_a);
  ad_simd::store<G>(b, sum_b);
  return tr;
}

// K lanes over `run` bars of `series` (the shared bars), lane j with period
// periods[j], its values into out[j]; `on_block(flow, from, bars)` runs after
// each block's pairs are computed.
template <class F, std::size_t K, class OnBlock>
void advance(typename F::State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
             double* const* out, std::size_t run, OnBlock&& on_block) {
  if (run == 0) return;
  std::size_t source = 0;
  std::array<double, K> sum_a, sum_b;
  for (std::size_t j = 0; j < K; ++j) {
    ORVIK_ASSERT(states[j]->buffer.capacity == periods[j] && F::full(*states[j], periods[j]), F::kNotFull);
    if (periods[j] > periods[source]) source = j;
    const std::array<double, 2> sums = F::sums(*states[j]);
    sum_a[j] = sums[0];
    sum_b[j] = sums[1];
  }
  History<F> h(*states[source], run);
  const std::uint64_t cap = h.capacity;

  constexpr std::size_t G = std::min(K, lane_walk::kPass);
  std::array<const double*, K> leaving_a, leaving_b;
  std::array<double*, K> cells;
  for (std::size_t j = 0; j < K; ++j) {
    leaving_a[j] = h.values[0].data() + (cap - periods[j]);
    leaving_b[j] = h.values[1].data() + (cap - periods[j]);
  }
  std::array<const std::int64_t*, F::kMarks> ages;
  for (std::size_t i = 0; i < F::kMarks; ++i) ages[i] = h.ages[i].data();
  std::array<window_watch::Tracker, K> watch;
  for (std::size_t j = 0; j < K; ++j) watch[j] = window_watch::Tracker::start(states[j]->watch, periods[j]);
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t bars = std::min(h.block, run - from);
    ad_simd::LaneBars at;
    for (std::size_t s = 0; s < 4; ++s) at[s] = series[s] + from;
    h.compute(at, bars);
    on_block(h.flow, from, bars);
    for (std::size_t j = 0; j < K; ++j) cells[j] = out[j] + from;
    for (std::size_t j = 0; j < K; j += G) {
      const Block<F, G> x{h.values[0].data() + cap, h.values[1].data() + cap, h.magnitudes.data(), ages,
                          leaving_a.data() + j, leaving_b.data() + j, periods + j, cells.data() + j};
      std::array<window_watch::Tracker, G> tr;
      for (std::size_t g = 0; g < G; ++g) tr[g] = watch[j + g];
      // Windows longer than every age of the block hold every mark throughout.
      const bool every = static_cast<std::uint64_t>(h.oldest) < std::min(periods[j], periods[j + G - 1]);
      tr = (every ? advance_pass<F, G, true> : advance_pass<F, G, false>)(x, tr, from, sum_a.data() + j,
                                                                          sum_b.data() + j, bars);
      for (std::size_t g = 0; g < G; ++g) watch[j + g] = tr[g];
    }
    h.slide(bars);
  }
  for (std::size_t j = 0; j < K; ++j) h.write_state(*states[j], run, sum_a[j], sum_b[j], watch[j].stop(run));
}

}  // namespace orvik::indicators::simd_indicators::shared_flow_history
