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
#include <bit>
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

// The asset lanes, where a vector holds four doubles (and the fused
// multiply-add is an instruction, so that lanes go in pairs): a lane's walk
// leaves in its line the variance of each bar's window, and whether the
// window stands still and its root are found afterwards, four cells to an
// instruction (roots_of), while the next block's prices come in from
// memory. Each asset's prices are read once, by its returns, which waited
// on memory for them; the pairs' loop paid for a root of two lanes and for
// the count of still returns. (The option lanes read one series, whose
// prices a block's returns read for all of them: they keep their roots in
// the walk. Where the fused multiply-add is no instruction every lane walks
// alone, the short windows too, which write their deviations.)
#ifdef __AVX__
inline constexpr bool kRootsApart = numeric::fma_chain::kInstruction;
#else
inline constexpr bool kRootsApart = false;
#endif

#ifdef __AVX__
// Bit i set where bits i - n + 1 .. i of x all are (1 <= n <= 64; bits
// below bit 0 count as clear).
inline std::uint64_t runs_of(std::uint64_t x, std::uint64_t n) {
  std::uint64_t all = ~std::uint64_t{0}, power = x;
  std::uint64_t got = 0, width = 1;  // `all` covers `got` bits, `power` `width`
  for (std::uint64_t left = n;;) {
    if ((left & 1u) != 0) {
      all = got == 0 ? power : all & (power << got);
      got += width;
    }
    left >>= 1;
    if (left == 0) return all;
    power = power & (power << width);
    width *= 2;
  }
}

// Cells [0, n) of a lane's line so walked, over its returns r[-p .. n) (r[t]
// the one cell t takes in), become its annualised deviations: 0 where the
// variance is not above 0 or where the cell's window of p returns is one
// value throughout (each equal to the one before it, as stillness counts
// them), the root elsewhere, as stddev::deviation_of clears it (a NaN
// variance stays the NaN it is). `equal` is how many of the returns before
// r[0] are each equal to the one before, at most p - 1; returns the same
// after r[n - 1]. The prices of the lane's next block, next[0 .. ahead),
// are fetched into the cache meanwhile, a word's cells' worth at a time:
// the pass waits on its square roots, and the next block's returns would
// otherwise wait on the prices, not yet read from memory.
inline std::uint64_t roots_of(double* line, const double* r, std::uint64_t p, std::size_t n, std::uint64_t equal,
                              const double* next, std::size_t ahead) {
  using numeric::Quad;
  const std::uint64_t still = p - 1;  // the equal neighbours of a still window
  const Quad zero = Quad::splat(0.0);
  for (std::size_t w = 0; w < n; w += 64) {
    const std::size_t m = std::min<std::size_t>(64, n - w);
    const double* const at = r + w;
    if (next != nullptr && w < ahead)
      for (std::size_t b = w; b < std::min(ahead, w + 64); b += 8) __builtin_prefetch(next + b);
    // Bit i: return w + i equals the one before it.
    std::uint64_t eq = 0;
    std::size_t i = 0;
    for (; i + 4 <= m; i += 4)
      eq |= std::uint64_t{window_watch::detail::four_bits(Quad::load(at + i) == Quad::load(at + i - 1))} << i;
    for (; i < m; ++i) eq |= std::uint64_t{at[i] == at[i - 1]} << i;
    // Cells up to the word's first unequal return extend the run before it.
    const auto lead = static_cast<std::uint64_t>(std::countr_one(eq));
    const std::uint64_t from = still > equal + 1 ? still - equal - 1 : 0;
    std::uint64_t flat = from < lead ? (lead == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lead) - 1) >> from << from : 0;
    if (still <= 64) flat |= runs_of(eq, still);
    if (lead >= m) equal = std::min(equal + m, still);
    else equal = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::countl_one(eq << (64 - m))), still);
    double* const out = line + w;
    i = 0;
    for (; i + 4 <= m; i += 4) {
      const auto bits = static_cast<std::int64_t>(flat >> i);
      const numeric::QuadMask held{numeric::v4m{-(bits & 1), -((bits >> 1) & 1), -((bits >> 2) & 1), -((bits >> 3) & 1)}};
      const Quad v = Quad::load(out + i);
      (numeric::cleared(numeric::sqrt(v), held | (v <= zero)) * volatility::kAnnualise).store(out + i);
    }
    for (; i < m; ++i) {
      const bool held = ((flat >> i) & 1u) != 0;
      out[i] = numeric::cleared(numeric::sqrt(out[i]), held || out[i] <= 0.0) * volatility::kAnnualise;
    }
  }
  return equal;
}
#endif

// What the decisions read of a lane: the absolutes of the returns entering
// its window (tap 0), as a magnitude, not named as a tap of values. A tap of
// values has the pair's loop find their scale as it runs, for the decision
// to settle a chunk at once; returns cross 0, so nearly every chunk holds
// some far below its peak, which settles none, and the loop paid for the
// scale (two of its vector registers, and the spills) for nothing. The
// decisions mark the chunks from the returns in the cache instead, as they
// did after the loop's scale had failed. Taken afresh as stddev's lanes are;
// where `Apart`, the line of a bar taken afresh is its window's variance
// (roots_of).
template <bool Apart>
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
    if constexpr (Apart) {
      // Sums::refresh, its line the window's variance.
      using T = std::remove_cvref_t<decltype(s.sum)>;
      const auto fresh = stddev::rounded_sums_over(at[1] + 1, span(like));
      s.sum = fresh.sum;
      s.sum_sq = fresh.sum_sq;
      return std::array<T, 1>{stddev::variance_of(s.sum, s.sum_sq, s.multiplier).deviation};
    } else {
      return Sums::refresh(s, before, at, like);
    }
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
          const auto fours = [&]<bool Kept>(std::bool_constant<Kept>) __attribute__((always_inline)) {
            for (; i + 4 <= to; i += 4) {
              Quad sums, squares;
              if constexpr (Kept) {
                sums = Quad::splat(c.sum);
                squares = Quad::splat(c.sum_sq);
              } else {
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
                sums = numeric::quad_of(sum);
                squares = numeric::quad_of(sum_sq);
              }
              const double* const first = in + i + 1 - count;
              auto still = zero == zero;
              window_watch::each_index<count - 1>([&](const auto k) __attribute__((always_inline)) {
                still = still & (Quad::load(first + k) == Quad::load(first + k + 1));
              });
              const Quad mean = f4 * sums;
              const Quad variance = in_order::product_less(mean * mean, squares, f4);
              (stddev::deviation_of(variance, still) * volatility::kAnnualise).store(out + i);
            }
          };
          // Sums that both hold a NaN keep it, bit for bit, whatever they
          // take in (in_order::add names the sum first): a run of them waits
          // on no chain of additions, where the two chains bounded it at
          // twice the cost of the lane's walk (series that touch 0).
          if (c.sum != c.sum && c.sum_sq != c.sum_sq) fours(std::true_type{});
          else fours(std::false_type{});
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

// A bar of a lane (or a pair): its annualised deviation, or where `Apart`
// its window's variance alone (roots_of). At namespace scope, so that the
// walks' loops are compiled once for every lane count.
template <bool Apart>
inline constexpr auto annualised_step = [](auto& s, const auto& r) {
  if constexpr (Apart) return std::array{stddev::advance(s, r[0], r[1], s.multiplier).deviation};
  else return std::array{stddev_simd::moments(s, r[0], r[1]).deviation * volatility::kAnnualise};
};

// The roots of a block's lines (roots_of) but for the lanes of kShort or
// fewer returns, which run alone and write their deviations: lane k's taps
// at[k], its period periods[k], its count of equal returns equal[k].
// The next block's prices of lane k are next[k][0 .. ahead).
template <std::size_t K>
void roots_after(const lane_walk::TapList<K, 2>& taps, const lane_walk::LineList<K, 1>& at,
                 const std::array<std::uint64_t, K>& periods, std::array<std::uint64_t, K>& equal, std::size_t len,
                 const std::array<const double*, K>& next, std::size_t ahead) {
#ifdef __AVX__
  if constexpr (kRootsApart)
    for (std::size_t k = 0; k < K; ++k)
      if (periods[k] > window_watch::kShort)
        equal[k] = roots_of(at[k][0], taps[k][0], periods[k], len, equal[k], next[k], ahead);
#else
  (void)taps, (void)at, (void)periods, (void)equal, (void)len, (void)next, (void)ahead;
#endif
}

// How many of the returns before a run are each equal to the one before, for
// a window of p: from the ring's count of its newest equal returns.
inline std::uint64_t equal_before(const stddev::Stillness<double>& before, std::uint64_t p) {
  return before.same >= 1.0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(before.same) - 1, p - 1) : 0;
}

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
  std::array<std::uint64_t, K> periods, equal;
  periods.fill(p);
  for (std::size_t k = 0; k < K; ++k) equal[k] = equal_before({lanes[k].still_last, lanes[k].still_same}, p);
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
    stddev_simd::walk<ReturnWatch<kRootsApart>, K, stddev_simd::Lane>(
        taps, at, std::span<stddev_simd::Lane<double>* const, K>(records), len, annualised_step<kRootsApart>);
    std::array<const double*, K> next;
    for (std::size_t k = 0; k < K; ++k) next[k] = inputs[k][0].data() + t + len;
    roots_after<K>(taps, at, periods, equal, len, next, std::min(block, run - t - len));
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
    stddev_simd::walk<ReturnWatch<false>, K, stddev_simd::Lane>(
        taps, at, std::span<stddev_simd::Lane<double>* const, K>(records), len, annualised_step<false>);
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
