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
// holds a marked bar while the age is below its period. Each pair of lanes
// runs over a block through the watched walk (lane_walk::watched): a lane's
// sums are taken afresh from its window where the one-series sums are
// (window_watch.hpp), its watch reading what a bar puts into the sums
// (F::magnitude) from the history.
//
// A flow F gives:
//   using State (with `buffer`: capacity, index, prev_idx); kNotFull, the
//   fault of a lane whose ring is not its full period;
//   static bool full(const State&, p); static std::array<double, 2> sums(const State&);
//   static double get(const State&, slot, i); static void put(State&, slot, a, b);
//   F(const State& source, std::size_t block): what the flow carries from bar to bar;
//   void compute(const ad_simd::LaneBars&, std::size_t t, T& a, T& b): bar t's
//     pair (T double), or bars t .. t + 3's (T numeric::Quad), rounded alike;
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
// bar's money flow is positive or negative is a coin toss. The walk reads
// them as doubles (exact), a tap each.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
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

// Cells a block writes before it reads them, so not zeroed first.
class Cells {
 public:
  Cells() = default;
  explicit Cells(std::size_t n) : cells_(std::make_unique_for_overwrite<double[]>(n)) {}
  double* data() { return cells_.get(); }
  const double* data() const { return cells_.get(); }
  double& operator[](std::size_t i) { return cells_[i]; }
  double operator[](std::size_t i) const { return cells_[i]; }

 private:
  std::unique_ptr<double[]> cells_;
};

template <class F>
struct History {
  using State = typename F::State;

  std::uint64_t capacity;
  std::size_t block;
  std::array<Cells, 2> values;  // capacity + block each
  static constexpr std::size_t M = F::kMarks;
  std::array<std::int64_t, M> age;          // of the newest bar with each mark
  std::array<Cells, M> ages;  // after each bar of a block
  double oldest = 0.0;        // the largest of a block's ages, of every mark
  F flow;

  // From the ring of the given (full) state, oldest first.
  History(const State& source, std::size_t run)
      : capacity(source.buffer.capacity),
        block(std::min<std::size_t>(std::max<std::size_t>(kBlock, capacity), run)),
        values{Cells(capacity + block), Cells(capacity + block)},
        flow(source, block) {
    std::uint64_t slot = source.buffer.index;
    for (std::uint64_t k = 0; k < capacity; ++k) {
      values[0][k] = F::get(source, slot, 0);
      values[1][k] = F::get(source, slot, 1);
      if (++slot == capacity) slot = 0;
    }
    for (std::size_t i = 0; i < M; ++i) {
      ages[i] = Cells(block);
      age[i] = static_cast<std::int64_t>(window_age::newest_nonzero(values[F::kMarked[i]].data(), capacity));
    }
  }

  // The pairs of `bars` bars from bar 0 of the four series, after the
  // history, and the ages after each: four bars at a time, as each bar is.
  void compute(const ad_simd::LaneBars& series, std::size_t bars) {
    double* const a = values[0].data() + capacity;
    double* const b = values[1].data() + capacity;
    // A local flow, so that what it carries from bar to bar stays in a
    // register: a member, it is stored and loaded again around every bar.
    F f = std::move(flow);
    std::size_t t = 0;
    for (; t + 4 <= bars; t += 4) {
      numeric::Quad qa, qb;
      f.compute(series, t, qa, qb);
      qa.store(a + t);
      qb.store(b + t);
    }
    for (; t < bars; ++t) f.compute(series, t, a[t], b[t]);
    flow = std::move(f);
    oldest = 0.0;
    for (std::size_t i = 0; i < M; ++i)
      age[i] = ages_of(values[F::kMarked[i]].data() + capacity, bars, age[i], ages[i].data(), oldest);
  }

  // The age after each of `bars` bars (out) of the newest bar carrying the
  // mark (v nonzero, or NaN), from its age before them; the age after the
  // last. A bar's age is its distance from the newest marked bar, whose
  // place is a running largest: four bars at a time, within the four by two
  // shifts.
  // `oldest` becomes the largest of them where they are larger.
  static std::int64_t ages_of(const double* v, std::size_t bars, std::int64_t before, double* out, double& oldest) {
    using numeric::Quad;
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    double newest = -1.0 - static_cast<double>(before);  // the newest marked bar, bar 0 the block's first
    Quad most = Quad::splat(oldest);
    std::size_t t = 0;
    for (; t + 4 <= bars; t += 4) {
      const double b = static_cast<double>(t);
      const Quad at = Quad{b, b + 1.0, b + 2.0, b + 3.0};
      Quad m = numeric::select(Quad::load(v + t) == Quad::splat(0.0), Quad::splat(kNone), at);
      m = numeric::max_or_second(m, shifted(m, 1));
      m = numeric::max_or_second(m, shifted(m, 2));
      const Quad a = at - numeric::max_or_second(m, Quad::splat(newest));
      a.store(out + t);
      most = numeric::max_or_second(a, most);
      // The four's own largest apart from the newest before them: the chain
      // from four to four is one scalar max.
      newest = std::max(newest, m[3]);
    }
    for (std::size_t k = 0; k < 4; ++k) oldest = std::max(oldest, most[k]);
    for (; t < bars; ++t) {
      if (v[t] != 0.0 || v[t] != v[t]) newest = static_cast<double>(t);
      out[t] = static_cast<double>(t) - newest;
      oldest = std::max(oldest, out[t]);
    }
    return static_cast<std::int64_t>(static_cast<double>(bars) - 1.0 - newest);
  }

  // The four lanes of q moved up by k (1 or 2), -infinity shifted in.
  static numeric::Quad shifted(const numeric::Quad& q, int k) {
    constexpr double kNone = -std::numeric_limits<double>::infinity();
#ifdef __AVX__
    const numeric::v4d none = numeric::Quad::splat(kNone).v;
    if (k == 1) return {__builtin_shufflevector(q.v, none, 4, 0, 1, 2)};
    return {__builtin_shufflevector(q.v, none, 4, 5, 0, 1)};
#else
    numeric::Quad r;
    if (k == 1) {
      r.p[0] = numeric::v2d{kNone, q.p[0][0]};
      r.p[1] = numeric::v2d{q.p[0][1], q.p[1][0]};
    } else {
      r.p[0] = numeric::v2d{kNone, kNone};
      r.p[1] = q.p[0];
    }
    return r;
#endif
  }

  // After a block of `bars` bars: its newest `capacity` pairs to the front.
  void slide(std::size_t bars) {
    for (Cells& v : values) std::memmove(v.data(), v.data() + bars, capacity * sizeof(double));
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

// A lane's record while the walk steps it: the two sums and its period (as
// a value, which the ages are compared with).
template <class T>
struct Lane {
  T a{};
  T b{};
  T window{};
  auto fields() { return std::tie(a, b, window); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// A lane's value from its sums, where x[4 + i] is the age of mark i after
// the bar: with marks, each a mask of whether the window holds a bar with it.
template <class F, class T, class X>
[[gnu::always_inline]] inline T value_of(const Lane<T>& s, const X& x) {
  if constexpr (F::kMarks == 0) {
    return F::value(s.a, s.b);
  } else {
    std::array<lane_walk::MaskOf<T>, F::kMarks> in;
    for (std::size_t i = 0; i < F::kMarks; ++i) in[i] = x[4 + i] < s.window;
    return F::value(s.a, s.b, in);
  }
}

// What the watched walk needs of a lane (lane_walk::watched): its taps are
// the entering pair, the leaving pair and the ages of the marks after the
// bar; its watch reads what the entering pair puts into the sums, which
// the lanes of a pair share.
template <class F>
struct Watched {
  static constexpr std::array<std::size_t, 2> reads{0, 1};
  static constexpr bool refresh_is_whole = true;  // the step moves the two sums alone
  // A lane whose window is taken afresh at every bar runs four bars at a
  // time, each lane of a Quad a bar (a bar reads only the history), where a
  // pair of lanes took each tap of each bar through two scalar loads.
  static constexpr bool over_bars = true;
  template <class T, std::size_t Taps>
  static T magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t) {
    if constexpr (std::is_same_v<T, double>) return F::magnitude(at[0][t], at[1][t]);
    else return F::magnitude(T::load(at[0] + t), T::load(at[1] + t));
  }
  static std::uint64_t span(const Lane<double>& s) { return s.period; }
  // Both sums from the window after the bar, as the one-series step takes
  // its own: of one lane (T double, taps pointers) or of a pair (T
  // Lanes<2>, taps lane_walk::PairTap), lane by lane; the period from the
  // lane's own record.
  template <class T, class At, class Like>
  [[gnu::always_inline]] static std::array<T, 1> refresh(Lane<T>& s, const Lane<T>&, const At& at, const Like& like) {
    constexpr std::size_t Taps = std::tuple_size_v<At>;
    T a = numeric::splat<T>(0.0), b = numeric::splat<T>(0.0);
    window_watch::afresh_each(1, like.period + 1, [&](std::uint64_t k) {
      a = a + at[2][k];
      b = b + at[3][k];
    });
    s.a = a;
    s.b = b;
    std::array<T, Taps> x;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < Taps; ++i) x[i] = at[i][0];
    return {value_of<F>(s, x)};
  }
};

// A lane's taps into a history over a block: the entering pair, the pair
// leaving its window of p, the ages of the marks.
template <class F>
std::array<const double*, 4 + F::kMarks> taps_of(const History<F>& h, std::uint64_t p) {
  const std::uint64_t cap = h.capacity;
  std::array<const double*, 4 + F::kMarks> at;
  at[0] = h.values[0].data() + cap;
  at[1] = h.values[1].data() + cap;
  at[2] = h.values[0].data() + (cap - p);
  at[3] = h.values[1].data() + (cap - p);
  for (std::size_t i = 0; i < F::kMarks; ++i) at[4 + i] = h.ages[i].data();
  return at;
}

// The lanes' records from their states.
template <class F, std::size_t K>
std::array<Lane<double>, K> records_of(typename F::State* const* states, const std::uint64_t* periods) {
  std::array<Lane<double>, K> lanes;
  for (std::size_t j = 0; j < K; ++j) {
    ORVIK_ASSERT(states[j]->buffer.capacity == periods[j] && F::full(*states[j], periods[j]), F::kNotFull);
    const std::array<double, 2> sums = F::sums(*states[j]);
    lanes[j] = {sums[0], sums[1], static_cast<double>(periods[j]), periods[j], states[j]->watch};
  }
  return lanes;
}

// One block of `bars` bars of K lanes through the watched walk, lane j
// reading taps[j], its values from out[j].
template <class F>
inline constexpr auto lane_step = [](auto& s, const auto& x) {
  s.a = F::move(s.a, x[0], x[2]);
  s.b = F::move(s.b, x[1], x[3]);
  return std::array{value_of<F>(s, x)};
};

// The same where every lane's window holds a bar with every mark throughout
// the block (`marked`): the value from the sums alone, as value_of gives it
// there, without the ages' taps and masks, which on a series traded at every
// bar cost a fifth of the form's time (the step is chosen once a block).
template <class F>
inline constexpr auto marked_step = [](auto& s, const auto& x) {
  s.a = F::move(s.a, x[0], x[2]);
  s.b = F::move(s.b, x[1], x[3]);
  return std::array{F::value(s.a, s.b)};
};

template <class F, std::size_t K>
void walk(const lane_walk::TapList<K, 4 + F::kMarks>& taps, std::array<Lane<double>, K>& lanes, double* const* out,
          std::size_t from, std::size_t bars, bool marked) {
  std::array<Lane<double>*, K> records;
  lane_walk::LineList<K, 1> lines;
  for (std::size_t j = 0; j < K; ++j) {
    records[j] = &lanes[j];
    lines[j] = {out[j] + from};
  }
  const std::span<Lane<double>* const, K> r(records);
  if (marked) lane_walk::watched<Watched<F>, K, Lane>(taps, lines, r, bars, marked_step<F>);
  else lane_walk::watched<Watched<F>, K, Lane>(taps, lines, r, bars, lane_step<F>);
}

// K lanes over `run` bars of `series` (the shared bars), lane j with period
// periods[j], its values into out[j]; `on_block(flow, from, bars)` runs after
// each block's pairs are computed.
template <class F, std::size_t K, class OnBlock>
void advance(typename F::State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
             double* const* out, std::size_t run, OnBlock&& on_block) {
  if (run == 0) return;
  std::size_t source = 0;
  for (std::size_t j = 0; j < K; ++j)
    if (periods[j] > periods[source]) source = j;
  std::array<Lane<double>, K> lanes = records_of<F, K>(states, periods);
  std::uint64_t shortest = periods[0];
  for (std::size_t j = 1; j < K; ++j) shortest = std::min(shortest, periods[j]);
  History<F> h(*states[source], run);
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t bars = std::min(h.block, run - from);
    ad_simd::LaneBars at;
    for (std::size_t s = 0; s < 4; ++s) at[s] = series[s] + from;
    h.compute(at, bars);
    on_block(h.flow, from, bars);
    lane_walk::TapList<K, 4 + F::kMarks> taps;
    for (std::size_t j = 0; j < K; ++j) taps[j] = taps_of(h, periods[j]);
    // Windows longer than every age of the block hold every mark throughout.
    walk<F, K>(taps, lanes, out, from, bars, F::kMarks == 0 || h.oldest < static_cast<double>(shortest));
    h.slide(bars);
  }
  for (std::size_t j = 0; j < K; ++j) h.write_state(*states[j], run, lanes[j].a, lanes[j].b, lanes[j].watch);
}

}  // namespace orvik::indicators::simd_indicators::shared_flow_history
