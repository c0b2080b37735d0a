#pragma once
// The volatility lanes: a lane's return sums advanced by the one-series step
// (volatility::annualised), a pair of lanes at a time.
//
// assets: each lane computes its returns a block at a time into a history of
// its own, and is walked as an option lane of its own series.
//
// options: K periods over one series stand at the same bar whenever they run
// together, so they see the same returns: the group computes each bar's
// return once into one history, that of its widest lane, which holds every
// other lane's window too; each lane reads the return leaving its window
// `period` entries back and is walked by lane_walk::walk.
//
// Both take their sums afresh where the one-series path does
// (window_watch.hpp): every lane watches the returns it takes in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/simd_indicators/deviation_frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/simd_indicators/window_history.hpp"
#include "indicators/stillness.hpp"
#include "indicators/volatility.hpp"

namespace orvik::indicators::simd_indicators::volatility_simd {

using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// The lane records over K lanes: the deviation's lane record in both forms,
// over assets each lane's returns a history of its own, over option sets the
// group's returns one history.
namespace assets {
template <std::size_t K>
using SimdState = stddev_simd::Lane<orvik::numeric::Lanes<K>>;
}  // namespace assets
namespace options {
template <std::size_t K>
using SimdState = stddev_simd::Lane<orvik::numeric::Lanes<K>>;
}  // namespace options

// A lane: the one-series state.
struct LaneState : volatility::State {};

// An option lane's line from its moments (stddev_simd::Watched).
struct Annualised {
  template <class R, class T>
  static std::array<T, 1> lines(const R&, const stddev::Moments<T>& m) {
    return {m.deviation * volatility::kAnnualise};
  }
};

// The step's operations whose result, where both operands are NaN, is the
// NaN of the operand the instruction names first (sums that took in a
// missing price, NaN, and a return of 0 / 0, NaN of the other sign): in the
// order the one-series step's instructions name them, the sum before the
// term, the square taken away before the fused product. Left to itself,
// the compiler named the term first in a four-bar loop, and such sums kept
// a NaN of the other sign.
namespace in_order {
#if defined(__AVX__) && defined(__FMA__)
[[gnu::always_inline]] inline double add(double sum, double term) {
  double r;
  asm("vaddsd %2, %1, %0" : "=x"(r) : "x"(sum), "x"(term));
  return r;
}
// a × b − c, c named first.
[[gnu::always_inline]] inline double product_less(double c, double a, double b) {
  asm("vfmsub231sd %2, %1, %0" : "+x"(c) : "x"(a), "x"(b));
  return c;
}
[[gnu::always_inline]] inline numeric::Quad product_less(numeric::Quad c, const numeric::Quad& a,
                                                         const numeric::Quad& b) {
  asm("vfmsub231pd %2, %1, %0" : "+x"(c.v) : "x"(a.v), "x"(b.v));
  return c;
}
#else
[[gnu::always_inline]] inline double add(double sum, double term) { return sum + term; }
template <class T>
[[gnu::always_inline]] inline T product_less(const T& c, const T& a, const T& b) {
  return numeric::fma(a, b, -c);
}
#endif
}  // namespace in_order

// What the decisions read of a lane: the absolutes of the returns entering
// its window (tap 0), as a magnitude, not named as a tap of values. A tap of
// values has the pair's loop find their scale as it runs, for the decision
// to settle a chunk at once; returns cross 0, so nearly every chunk holds
// some far below its peak, which settles none, and the loop paid for the
// scale (two of its vector registers, and the spills) for nothing. The
// decisions mark the chunks from the returns in the cache instead, as they
// did after the loop's scale had failed. Taken afresh as stddev's lanes are.
struct ReturnWatch {
  using Sums = stddev_simd::Watched<true, Annualised>;
  static constexpr std::array<std::size_t, 1> reads{0};
  template <class T>
  static T magnitude(const std::array<const double*, 2>& at, std::ptrdiff_t t) {
    if constexpr (std::is_same_v<T, double>) return std::fabs(at[0][t]);
    else return numeric::abs(T::load(at[0] + t));
  }
  template <class R>
  static std::uint64_t span(const R& s) {
    return Sums::span(s);
  }
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& s, const R& before, const At& at, const Like& like) {
    return Sums::refresh(s, before, at, like);
  }
  // A lane whose window of three or fewer returns is summed afresh at every
  // bar runs alone over its returns: four bars at a time, each bar's window
  // a few loads of the returns shifted by a bar, its sums, moments and root
  // four to an operation, and whether it stands still (every return of it
  // equal to the next) four to a comparison, where the deviation's
  // one-series walk took two bars at a time, counting the still returns bar
  // by bar. Its sums rounded as the lanes' refresh rounds them; a bar that
  // slides (a window that took in a NaN) steps as the one-series step; its
  // stillness counted again from its newest returns after the run (a count
  // of at least the window's length says the same).
  static void alone(stddev_simd::Lane<double>& s, const std::array<const double*, 2>& at,
                    const std::array<double*, 1>& lines, std::size_t run) {
    using numeric::Quad;
    struct Carry {
      double sum, sum_sq;
      stillness::Count still;
    };
    // Value k of the windows of four adjacent bars, the oldest's first at `at`.
    struct Shifted {
      const double* at;
      Quad operator[](std::uint64_t k) const { return Quad::load(at + k); }
    };
    const std::uint64_t p = span(s);
    const double* const in = at[0];
    double* const out = lines[0];
    const double f = s.multiplier;
    // Bars that slide come only after a NaN has entered the sums, which then
    // stay NaN: on series that touch 0 (a return of 0 / 0), nearly the whole
    // run. Four bars at a time, only the sums' additions bar by bar, each as
    // step adds it; the moments, the root and whether the window stands
    // still (its returns each equal to the next) four to an operation, as
    // the stretch below forms them, where bar by bar the loop cost three
    // times the lane's walk.
    const auto plain = [=](Carry c, std::size_t from, std::size_t to) {
      std::size_t i = from;
      window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
        if constexpr (!std::is_integral_v<decltype(span)>) {
          constexpr std::uint64_t count = decltype(span)::value;
          const Quad f4 = Quad::splat(f), zero = Quad::splat(0.0);
          const auto back = static_cast<std::ptrdiff_t>(count);
          for (; i + 4 <= to; i += 4) {
            const Quad newest = Quad::load(in + i), oldest = Quad::load(in + i - back);
            const Quad d = newest - oldest;
            const Quad sq = in_order::product_less(oldest * oldest, newest, newest);
            std::array<double, 4> sum, sum_sq;
            window_watch::each_index<4>([&](const auto k) __attribute__((always_inline)) {
              c.sum = in_order::add(c.sum, d[k]);
              c.sum_sq = in_order::add(c.sum_sq, sq[k]);
              sum[k] = c.sum;
              sum_sq[k] = c.sum_sq;
            });
            const double* const first = in + i + 1 - count;
            auto still = zero == zero;
            window_watch::each_index<count - 1>([&](const auto k) __attribute__((always_inline)) {
              still = still & (Quad::load(first + k) == Quad::load(first + k + 1));
            });
            const Quad mean = f4 * numeric::quad_of(sum);
            const Quad variance = in_order::product_less(mean * mean, numeric::quad_of(sum_sq), f4);
            (stddev::deviation_of(variance, still) * volatility::kAnnualise).store(out + i);
          }
          // The count the bars after them go on from: the window's own.
          if (i > from) c.still = stillness::Count::of({in + i - count, count});
        }
      });
      // stddev::step, each operation as in_order names it.
      for (; i < to; ++i) {
        const bool flat = c.still.next(in[i], p);
        const double newest = in[i], oldest = in[static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(p)];
        c.sum = in_order::add(c.sum, newest - oldest);
        c.sum_sq = in_order::add(c.sum_sq, in_order::product_less(oldest * oldest, newest, newest));
        const double mean = f * c.sum;
        out[i] = stddev::deviation_of(in_order::product_less(mean * mean, c.sum_sq, f), flat) * volatility::kAnnualise;
      }
      return c;
    };
    const auto careful = [=](Carry c, std::size_t from, std::size_t to) {
      numeric::fma_chain::flattened([&] {
        window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
          const std::uint64_t count = span;
          std::size_t i = from;
          if constexpr (!std::is_integral_v<decltype(span)>) {
            const Quad f4 = Quad::splat(f), zero = Quad::splat(0.0);
            for (; i + 4 <= to; i += 4) {
              const double* const oldest = in + i + 1 - count;
              const stddev::Sums<Quad> q = stddev::rounded_sums_over(Shifted{oldest}, count);
              auto still = zero == zero;
              window_watch::each_index<decltype(span)::value - 1>([&](const auto k) __attribute__((always_inline)) {
                still = still & (Quad::load(oldest + k) == Quad::load(oldest + k + 1));
              });
              const stddev::Moments<Quad> m = stddev::variance_of(q.sum, q.sum_sq, f4);
              (stddev::deviation_of(m.deviation, still) * volatility::kAnnualise).store(out + i);
              c.sum = q.sum[3];
              c.sum_sq = q.sum_sq[3];
            }
            // The count the bars after them go on from: the window's own.
            if (i > from) c.still = stillness::Count::of({in + i - count, count});
          }
          for (; i < to; ++i) {
            const bool still = c.still.next(in[i], p);
            const stddev::Sums<double> q = stddev::rounded_sums_over(in + i + 1 - count, count);
            c.sum = q.sum;
            c.sum_sq = q.sum_sq;
            const stddev::Moments<double> m = stddev::variance_of(c.sum, c.sum_sq, f);
            out[i] = stddev::deviation_of(m.deviation, still) * volatility::kAnnualise;
          }
        });
      });
      return c;
    };
    const Carry c = window_watch::run<window_watch::Order::after>(
        Carry{s.sum, s.sum_sq, stillness::Count::of({at[1], p})}, s.watch, p, run, window_watch::Values{in}, plain,
        careful);
    s.sum = c.sum;
    s.sum_sq = c.sum_sq;
    const auto still = stddev::Stillness<double>::of({at[1] + run, p});
    s.still_last = still.last;
    s.still_same = still.same;
  }
};

// A bar of a lane (or a pair): its annualised deviation. At namespace scope,
// so that the walks' loops are compiled once for every lane count.
inline constexpr auto annualised_step = [](auto& s, const auto& r) {
  return std::array{stddev_simd::moments(s, r[0], r[1]).deviation * volatility::kAnnualise};
};

// A history of returns for `run` bars in blocks of at least kReturnsBlock:
// each block's walk sets its lanes' decisions up afresh, and the first chunk
// of a walk (window_watch::Chunks::kChunk bars) tries the returns' scale
// before marking them, which the walk's later chunks skip once one has
// failed (returns cross 0, and hardly a chunk settles from its scale); four
// chunks to a walk, the block of a lane 32 KB.
inline constexpr std::size_t kReturnsBlock = 4096;
inline window_history::History<double, 1> returns_history(std::uint64_t capacity, std::size_t run) {
  window_history::History<double, 1> h(capacity, run);
  h.block = std::min<std::size_t>(std::max<std::size_t>(kReturnsBlock, capacity), run);
  h.series[0].resize(capacity + h.block);
  return h;
}

using volatility::returns_of;

// K assets under one period (1 / period is `multiplier`): each lane's
// returns go into a history of its own, a block at a time, which the walk
// then reads as the option lanes read their group's.
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<LaneState, K> states, double multiplier) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  const std::uint64_t p = states[0]->buffer.capacity;
  std::vector<window_history::History<double, 1>> histories;
  histories.reserve(K);
  std::array<stddev_simd::Lane<double>, K> lanes;
  std::array<stddev_simd::Lane<double>*, K> records;
  std::array<double, K> prev;
  for (std::size_t k = 0; k < K; ++k) {
    const Ring& ring = states[k]->buffer;
    ORVIK_ASSERT(ring.capacity == p, "volatility asset lanes of different periods");
    std::ranges::copy(ring.to_ordered_vec(), histories.emplace_back(returns_history(p, run)).series[0].begin());
    const stddev::Stillness<double> before = volatility::still_returns(ring);
    lanes[k] = stddev_simd::lane(states[k]->stddev_state, {p, multiplier});
    lanes[k].still_last = before.last;
    lanes[k].still_same = before.same;
    records[k] = &lanes[k];
    prev[k] = states[k]->prev_real;
  }
  const lane_walk::LineList<K, 1> lines = lane_walk::lines_of<K, 1>(outputs);
  const std::size_t block = histories[0].block;
  for (std::size_t t = 0; t < run; t += block) {
    const std::size_t len = std::min(block, run - t);
    lane_walk::TapList<K, 2> taps;
    lane_walk::LineList<K, 1> at;
    for (std::size_t k = 0; k < K; ++k) {
      double* const returns = histories[k].block_of(0);
      const double* const x = inputs[k][0].data() + t;
      prev[k] = returns_of(x, prev[k], len, returns);
      taps[k] = {returns, returns - p};
      at[k] = {lines[k][0] + t};
    }
    stddev_simd::walk<ReturnWatch, K, stddev_simd::Lane>(
        taps, at, std::span<stddev_simd::Lane<double>* const, K>(records), len, annualised_step);
    for (auto& h : histories) h.slide(len);
  }
  // Each ring is left as pushes from its oldest return in slot 0 leave it,
  // the layout the asset lanes' saved states have always had.
  for (std::size_t k = 0; k < K; ++k) {
    Ring& b = states[k]->buffer;
    b.index = 0;
    b.move_on(run);
    std::uint64_t slot = b.index;
    for (std::uint64_t j = 0; j < p; ++j) {
      b.vals[slot] = histories[k].recent(0, p, j);
      if (++slot == p) slot = 0;
    }
    states[k]->prev_real = prev[k];
    states[k]->stddev_state = stddev_simd::state(lanes[k]);
  }
}

// K periods over one series (params: each lane's period and 1 / period).
template <std::size_t K>
void run_options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                 road_train::LaneStates<LaneState, K> states,
                 road_train::LaneParams<stddev_simd::Window, K> params) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  std::size_t widest = 0;
  for (std::size_t k = 0; k < K; ++k)
    if (states[k]->buffer.capacity > states[widest]->buffer.capacity) widest = k;
  const Ring& ring = states[widest]->buffer;
  window_history::History<double, 1> history = returns_history(ring.capacity, run);
  std::ranges::copy(ring.to_ordered_vec(), history.series[0].begin());
  double prev = states[widest]->prev_real;

  // Every lane's window ends at the same return, and the widest ring holds
  // the others: its count of still returns serves each.
  const stddev::Stillness<double> before = volatility::still_returns(ring);
  std::array<stddev_simd::Lane<double>, K> lanes;
  std::array<stddev_simd::Lane<double>*, K> records;
  for (std::size_t k = 0; k < K; ++k) {
    ORVIK_ASSERT(params[k]->period >= 1 && params[k]->period <= ring.capacity,
                 "volatility lane wider than its group's ring");
    lanes[k] = stddev_simd::lane(states[k]->stddev_state, *params[k]);
    lanes[k].still_last = before.last;
    lanes[k].still_same = before.same;
    records[k] = &lanes[k];
  }
  const double* x = inputs[0][0].data();
  const lane_walk::LineList<K, 1> lines = lane_walk::lines_of<K, 1>(outputs);
  for (std::size_t t = 0; t < run; t += history.block) {
    const std::size_t len = std::min(history.block, run - t);
    double* returns = history.block_of(0);
    prev = returns_of(x + t, prev, len, returns);
    lane_walk::TapList<K, 2> taps;
    lane_walk::LineList<K, 1> at;
    for (std::size_t k = 0; k < K; ++k) {
      taps[k] = {returns, returns - params[k]->period};
      at[k] = {lines[k][0] + t};
    }
    stddev_simd::walk<ReturnWatch, K, stddev_simd::Lane>(
        taps, at, std::span<stddev_simd::Lane<double>* const, K>(records), len, annualised_step);
    history.slide(len);
  }
  // Lane k's ring becomes its own newest `period` returns, oldest in slot 0.
  for (std::size_t k = 0; k < K; ++k) {
    const std::uint64_t p = params[k]->period;
    Ring& b = states[k]->buffer;
    b.vals.assign(&history.recent(0, p, 0), &history.recent(0, p, 0) + p);
    b.index = 0;
    b.capacity = b.count = p;
    b.prev_idx = p - 1;
    states[k]->prev_real = prev;
    states[k]->stddev_state = stddev_simd::state(lanes[k]);
  }
}

// Both batch forms (frames.hpp): every length, then the period (a NaN one,
// which would count as 0, refused with those below 1). Over assets every lane
// has the driver's window, over option sets its own.
struct Frame : deviation_frames::PeriodSets<2> {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = volatility_simd::LaneState;
  using IndicatorState = volatility::IndicatorState;
  using Settings = Params;

  static frames::Layout<1> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs) {
    return deviation_frames::returns_layout(p.period, length);
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return {volatility::State::init_state(in[0], p.period)};
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& final) {
    return {std::move(final), p.multiplier};
  }
  struct Driver {
    double multiplier = 0.0;  // over assets: 1 / period
    template <std::size_t K, class P>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, road_train::LaneParams<P, K> params) const {
      if constexpr (road_train::kAssetLanes<P>) run_assets<K>(in, out, states, multiplier);
      else run_options<K>(in, out, states, params);
    }
  };
  static Driver driver(const Params& p, indicator_types::OptionalOutputs) { return {p.multiplier}; }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::volatility_simd
