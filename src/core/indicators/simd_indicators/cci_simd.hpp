#pragma once
// The commodity channel index in lanes. A bar's mean deviation sums |v − mean|
// over the ring in slot order, so a lane can only give the one-series bits if
// its ring keeps the one-series layout: the lanes of a pass keep their rings
// side by side, slot j of every lane in one lane vector, each lane writing at
// its own position, and sum with the core's deviation, point and move_sum. So
// every lane's outputs, sum and ring are bit for bit those of the one-series
// call, whatever its group, partner or run boundaries.
//
// The deviation is a chain of P dependent additions per lane and bar (eight
// interleaved chains from P = 51 on), so a pass is four lanes wide or more,
// not the pair of lane_walk. Assets at one ring position take passes of up to
// eight lanes (`wide`): the step four lanes at a time around a single
// deviation loop that carries every lane's chains in vectors of four lanes,
// or of two on the baseline level (detail::wide_deviation), which costs less
// than passes of four over Lanes<4>; a pass of four whose windows sum eight
// ways takes the same loop for its deviation, the eight partial sums in
// registers. The typical prices of a block of bars are taken first, lane by
// lane, so the bar loop reads one lane vector per bar instead of every lane's
// three series; the block's lines are staged and sent after it
// (detail::send).
//
// Lanes of one pass may have windows of different lengths (option sets of
// other periods): the pass then runs over the longest window, and a slot
// past a lane's own window, or outside the part of the sum it belongs to in
// that lane, contributes +0.0, which changes no sum (see cci::deviation).
//
// Each lane keeps the one-series watch of its sum (window_watch.hpp): a pass
// runs as the decisions of its lanes' windows hand out its bars
// (lane_walk::own_loop, each lane a window over its typical prices), and at a
// bar after which some lanes' sums are taken afresh, those lanes take theirs
// afresh from their rings, where the one-series path takes its own.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/cci.hpp"
#include "numeric/mean_deviation.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::cci_simd {

using State = cci::State;

// A lane's state: the one-series state.
struct LaneState : State {};

inline constexpr std::size_t kInputs = 3;  // high, low, close
inline constexpr std::size_t kLines = 4;   // cci, sma, md, typprice
inline constexpr std::size_t kPass = 4;
// Assets at one position: as many lanes as one loop's decisions hold.
inline constexpr std::size_t kWidePass = window_watch::Chunks::kMost;
inline constexpr std::size_t kBlock = 512;  // bars whose typical prices are taken at once
// Lines of more bytes than this, a run's over all its lanes, go around the
// cache (detail::send): about what a core's own caches hold.
inline constexpr std::size_t kAroundCache = std::size_t{4} << 20;
// The fewest bars of a block whose lines go around the cache.
inline constexpr std::size_t kAroundFrom = 64;

// A lane's period and 1 / period.
struct Lane {
  std::uint64_t period = 0;
  double multiplier = 0.0;
};

namespace detail {
using namespace numeric::mean_deviation;

// A block's values of one line, bar after bar (G lanes a bar), to each
// lane's line from cell `from`, where the lane has the line. A bar's values
// are staged side by side and sent after a block: stored bar by bar, every
// lane's cell of every line would be written at once, and the lines, each
// mapped on its own at one alignment, would fight for the same cache sets.
// Where the run's lines outgrow the caches (`around`), the stores go around
// the cache (nothing reads a line back during the call), two bars to a
// 16-byte store, one line after the other; lines that fit stay in the cache,
// where the caller reads them next.
// Bars [begin, count) of lane g of a block's line (send), one cell at a time.
template <std::size_t G>
inline void send_lane(const double* v, std::size_t count, double* line, std::size_t g, std::size_t begin,
                      bool around) {
  const auto one = [](double* at, double x) {
    _mm_stream_si64(reinterpret_cast<long long*>(at), std::bit_cast<long long>(x));
  };
  double* const out = line;
  const double* x = v + g;
  std::size_t t = begin;
  if (!around) {
    for (; t < count; ++t) out[t] = x[t * G];
    return;
  }
  if (t < count && reinterpret_cast<std::uintptr_t>(out + t) % 16 != 0) one(out + t, x[t * G]), t += 1;
  for (; t + 2 <= count; t += 2) _mm_stream_pd(out + t, _mm_set_pd(x[(t + 1) * G], x[t * G]));
  if (t < count) one(out + t, x[t * G]);
}

// A block's values of one line, bar after bar (G lanes a bar), to each
// lane's line from cell `from`, where the lane has the line. A bar's values
// are staged side by side and sent after a block: stored bar by bar, every
// lane's cell of every line would be written at once, and the lines, each
// mapped on its own at one alignment, would fight for the same cache sets.
// Where the run's lines outgrow the caches (`around`), the stores go around
// the cache (nothing reads a line back during the call), 16 bytes at a
// time, one line after the other; lines that fit stay in the cache, where
// the caller reads them next. A register's worth of lanes (four, or a pair
// on the baseline level) goes a register's worth of bars at a time, the
// square of cells turned over in registers: cell by cell, each a load and
// a store of its own, the sends cost a third of a short window's bars. A
// line that goes around the cache from a cell that is not 16-byte aligned,
// and the bars left over, go cell by cell.
template <std::size_t G>
inline void send(const double* v, std::size_t count, const std::array<double*, G>& line, std::size_t from,
                 bool around) {
  using numeric::mean_deviation::kWide;
  std::array<double*, G> square{};  // the lines that go a square at a time, from their cell `from`
  std::size_t squared = 0;          // the bars they send so
  if constexpr (G % kWide == 0) {
    squared = count / kWide * kWide;
    for (std::size_t g = 0; g < G; ++g)
      if (line[g] != nullptr && !(around && reinterpret_cast<std::uintptr_t>(line[g] + from) % 16 != 0))
        square[g] = line[g] + from;
    for (std::size_t q = 0; q < G; q += kWide) {
      bool any = false;
      for (std::size_t j = 0; j < kWide; ++j) any = any || square[q + j] != nullptr;
      if (!any) continue;
      std::array<double*, kWide> out;
      for (std::size_t j = 0; j < kWide; ++j) out[j] = square[q + j];
      for (std::size_t t = 0; t < squared; t += kWide) {
        const double* const rows = v + t * G + q;
#ifdef __AVX__
        using numeric::v4d;
        const auto row = [&](std::size_t b) { return numeric::Quad::load(rows + b * G).v; };
        const v4d r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        const v4d a0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6), a1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
        const v4d a2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6), a3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
        // Lane j's four bars.
        const std::array<v4d, 4> lane = {
            __builtin_shufflevector(a0, a2, 0, 1, 4, 5), __builtin_shufflevector(a1, a3, 0, 1, 4, 5),
            __builtin_shufflevector(a0, a2, 2, 3, 6, 7), __builtin_shufflevector(a1, a3, 2, 3, 6, 7)};
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) {
          if (out[j] == nullptr) continue;
          if (around) {
            _mm_stream_pd(out[j] + t, __builtin_shufflevector(lane[j], lane[j], 0, 1));
            _mm_stream_pd(out[j] + t + 2, __builtin_shufflevector(lane[j], lane[j], 2, 3));
          } else {
            numeric::Quad{lane[j]}.store(out[j] + t);
          }
        }
#else
        using numeric::v2d;
        const auto row = [&](std::size_t b) { return v2d(*reinterpret_cast<const numeric::v2du*>(rows + b * G)); };
        const v2d r0 = row(0), r1 = row(1);
        const std::array<v2d, 2> lane = {__builtin_shufflevector(r0, r1, 0, 2), __builtin_shufflevector(r0, r1, 1, 3)};
#pragma GCC unroll 2
        for (std::size_t j = 0; j < 2; ++j) {
          if (out[j] == nullptr) continue;
          if (around) _mm_stream_pd(out[j] + t, lane[j]);
          else *reinterpret_cast<numeric::v2du*>(out[j] + t) = lane[j];
        }
#endif
      }
    }
  }
  for (std::size_t g = 0; g < G; ++g) {
    if (line[g] == nullptr || count == 0) continue;
    send_lane<G>(v, count, line[g] + from, g, square[g] != nullptr ? squared : 0, around);
  }
}

// The typical prices of `n` bars from bar `from` of one lane, every `stride`
// cells of `out`.
inline void typical_prices(const std::array<const double*, kInputs>& bars, std::size_t from, std::size_t n,
                           std::size_t stride, double* out) {
  const double *high = bars[0] + from, *low = bars[1] + from, *close = bars[2] + from;
  for (std::size_t t = 0; t < n; ++t) out[t * stride] = cci::typical_price(high[t], low[t], close[t]);
}

}  // namespace detail

// G lanes advanced together, block after block of bars. The lanes' rings
// sit side by side in one ring of lane vectors, slot j of every lane at w[j],
// each lane at its own position.
template <std::size_t G>
class Pass {
 public:
  using T = Lanes<G>;
  using M = Mask<G>;

  Pass(LaneState* const* states, const Lane* lanes, const std::array<double*, kLines>* lines, bool around)
      : states_(states), around_(around) {
    for (std::size_t g = 0; g < G; ++g) {
      const auto& ring = states[g]->buffer;
      ORVIK_ASSERT(ring.is_valid_ring() && ring.capacity == lanes[g].period,
                   "cci lane whose ring is not its period");
      n_[g] = ring.capacity;
      blocks_[g] = cci::blocks_of(n_[g], n_[g] > cci::kSequentialUpTo);
      index_[g] = ring.index;
      longest_ = std::max(longest_, n_[g]);
      fewest_blocks_ = std::min(fewest_blocks_, blocks_[g]);
      most_blocks_ = std::max(most_blocks_, blocks_[g]);
      uniform_ = uniform_ && n_[g] == n_[0];
      together_ = together_ && index_[g] == index_[0];
      for (std::size_t k = 0; k < kLines; ++k) out_[k][g] = lines[g][k];
    }
    together_ = together_ && uniform_;
    // Slots past a lane's window stay 0 and are never counted.
    w_.assign(longest_, T::zero());
    sum_ = multiplier_ = T::zero();
    before_.resize(G);
    for (std::size_t g = 0; g < G; ++g) {
      const auto& ring = states[g]->buffer;
      for (std::uint64_t j = 0; j < n_[g]; ++j) w_[j].set(g, ring.vals[j]);
      // The window before the run, oldest first: the decisions read it after
      // the bars have written over the rings.
      before_[g].resize(n_[g]);
      for (std::uint64_t k = 0, j = ring.index; k < n_[g]; ++k, j = j + 1 == n_[g] ? 0 : j + 1)
        before_[g][k] = ring.vals[j];
      sum_.set(g, states[g]->sum);
      multiplier_.set(g, lanes[g].multiplier);
    }
    if (!uniform_) {
      // The part of the sum slot j belongs to, lane by lane.
      T len = T::zero(), blk = T::zero();
      for (std::size_t g = 0; g < G; ++g) {
        len.set(g, static_cast<double>(n_[g]));
        blk.set(g, static_cast<double>(blocks_[g]));
      }
      in_window_.resize(longest_);
      in_blocks_.resize(longest_);
      in_tail_.resize(longest_);
      for (std::uint64_t j = 0; j < longest_; ++j) {
        const T slot = T::splat(static_cast<double>(j));
        in_window_[j] = slot < len;
        in_blocks_[j] = slot < blk;
        in_tail_[j] = (!(slot < blk)) & (slot < len);
      }
    }
  }

  // Bars [0, run) as the decisions of the lanes' windows hand them out:
  // tps(from, count, out) writes the lanes' typical prices of bars from ..
  // from + count − 1 to out (G a bar, at most kBlock bars); lane g's bars
  // are bars[g] (high, low, close).
  template <class Tps>
  void walk(std::size_t run, Tps&& tps, const std::array<std::array<const double*, kInputs>, G>& bars) {
    Pass* const self = this;
    // Each lane's magnitudes from its prices, four bars at a time (the
    // typical price over a Quad rounds as over a double), the bars before
    // the run from its window: found a call a bar, they cost a third of
    // the lanes' own work.
    const auto of_lane = [self, &bars](std::size_t g) {
      const double* const before_end = self->before_[g].data() + self->before_[g].size();
      return window_watch::of([](const auto& x) { return numeric::abs(cci::typical_price(x[0], x[1], x[2])); },
                              bars[g], [before_end](std::int64_t i) { return std::fabs(before_end[i]); }, 0);
    };
    walk_over(run, tps, of_lane);
  }

  // The same, lane g's magnitudes the absolutes of tp[g] (its typical
  // prices, bar i at tp[g][i], the window before the run below bar 0):
  // lanes of one series whose windows agree share one, and their decisions
  // then read its scales once for all of them.
  template <class Tps>
  void walk(std::size_t run, Tps&& tps, const std::array<const double*, G>& tp) {
    walk_over(run, tps, [&tp](std::size_t g) { return window_watch::Values{tp[g]}; });
  }

  // Lane g's window before the run, oldest first.
  const std::vector<double>& before(std::size_t g) const { return before_[g]; }

 private:
  template <class Tps, class Read>
  void walk_over(std::size_t run, Tps& tps, const Read& read) {
    block_.resize(std::min(run, kBlock) * G);
    Pass* const self = this;
    sum_ = lane_walk::own_loop<G>(
        sum_, [self](std::size_t g, std::size_t) -> window_watch::Watch& { return self->states_[g]->watch; },
        [self](std::size_t g, std::size_t) { return self->n_[g]; }, run, read,
        [self, &tps](T sum, std::size_t from, std::size_t to) {
          self->sum_ = sum;
          for (std::size_t at = from; at < to; at += kBlock) {
            const std::size_t count = std::min(kBlock, to - at);
            tps(at, count, self->block_.data());
            self->advance(at, count, 0);
          }
          return self->sum_;
        },
        // Bars [from, to), each taking the sums of the lanes in `fresh`
        // afresh: a window of three or fewer values does so at every bar,
        // and a bar at a time, each with its own block of one typical price
        // and its own sends, cost twice the bar itself.
        [self, &tps](T sum, std::size_t from, std::size_t to, unsigned fresh) {
          self->sum_ = sum;
          for (std::size_t at = from; at < to; at += kBlock) {
            const std::size_t count = std::min(kBlock, to - at);
            tps(at, count, self->block_.data());
            self->advance(at, count, fresh);
          }
          return self->sum_;
        });
  }

 public:
  // The lanes' rings, positions and sums back into their states.
  void finish() {
    for (std::size_t g = 0; g < G; ++g) {
      LaneState& s = *states_[g];
      for (std::uint64_t j = 0; j < n_[g]; ++j) s.buffer.vals[j] = w_[j][g];
      s.buffer.resume_at(index_[g]);
      s.sum = sum_[g];
    }
  }

 private:
  // Bars from .. from + count − 1, whose typical prices block_ holds; the
  // sums of the lanes of `fresh` taken afresh after each (one bar, where
  // not 0).
  void advance(std::size_t from, std::size_t count, unsigned fresh) {
    const auto tp = [block = block_.data()](std::size_t t) { return T::load(block + t * G); };
    // The block's values line by line, bar after bar (G lanes a bar), sent
    // to the lanes' lines after the block (detail::send).
    stage_.resize(kLines * count * G);
    if (together_) {
      if constexpr (G > 4) wide(count, tp, fresh);
      else bars<true, true>(count, tp, fresh);
    } else if (uniform_) {
      bars<true, false>(count, tp, fresh);
    } else {
      bars<false, false>(count, tp, fresh);
    }
    // A few bars (one taken afresh, or a short stretch between such) go
    // through the cache: stores around it that fill part of a line cost more
    // than the cache they spare.
    const bool around = around_ && count >= kAroundFrom;
    for (std::size_t k = 0; k < kLines; ++k)
      detail::send<G>(stage_.data() + k * count * G, count, out_[k], from, around);
    if (around) _mm_sfence();
  }

  // The sums of the lanes of `lanes` taken afresh from their rings after the
  // bar they just took in (each lane's newest at its index), as the
  // one-series step takes its own. Lanes at one position of windows of one
  // length add their rings' slots a lane vector at a time, each lane in the
  // one-series order: a short window takes its sum afresh at every bar, and
  // a lane at a time, each written through an index the compiler does not
  // know, went through the stack, the next vector load of the sums waiting
  // on the scalar stores.
  // `at` is the lanes' index where they stand at one position.
  [[gnu::always_inline]] T afresh(T sum, unsigned lanes, std::uint64_t at) const {
    if (!together_) return afresh_apart(sum, lanes);
    const std::uint64_t n = n_[0];
    T fresh = T::zero();
    for (std::uint64_t k = 1, j = at + 1; k <= n; ++k, ++j) fresh = fresh + w_[j < n ? j : j - n];
    if (lanes == (1u << G) - 1) return fresh;
    window_watch::each_index<G>([&](auto g) {
      if (((lanes >> g) & 1u) != 0) sum.set(g, fresh[g]);
    });
    return sum;
  }
  // Lanes each at its own position: out of line, the sums by value.
  [[gnu::noinline, gnu::flatten]] T afresh_apart(T sum, unsigned lanes) const {
    window_watch::each_index<G>([&]<std::size_t L>(std::integral_constant<std::size_t, L>) {
      if (((lanes >> L) & 1u) == 0) return;
      const std::uint64_t n = n_[L];
      double fresh = 0.0;
      for (std::uint64_t k = 1, j = index_[L] + 1; k <= n; ++k, ++j) fresh = fresh + w_[j < n ? j : j - n][L];
      sum.set(L, fresh);
    });
    return sum;
  }

  // Uniform: every lane's window has one length. Together: and one position.
  template <bool Uniform, bool Together, class Tp>
  void bars(std::size_t count, const Tp& tp_of, unsigned fresh) {
    const T zero = T::zero();
    T* w = w_.data();
    // The sum, multiplier, length and position as locals: as members, each
    // store of a line might alias them, and every bar stored the sum and
    // loaded them all again.
    T sum = sum_;
    const T multiplier = multiplier_;
    const std::uint64_t n = n_[0], blocks = blocks_[0];
    std::uint64_t at = index_[0];
    for (std::size_t t = 0; t < count; ++t) {
      const T tp = tp_of(t);
      T old;
      if constexpr (Together) {
        old = w[at];
        w[at] = tp;
      } else {
        // Each lane at its own slot of the shared ring.
        old = T::gather([&](std::size_t g) { return w[index_[g]][g]; });
        for (std::size_t g = 0; g < G; ++g) w[index_[g]].set(g, tp[g]);
      }
      sum = cci::move_sum(sum, tp, old);
      if (fresh != 0) [[unlikely]]
        sum = afresh(sum, fresh, at);
      const T mean = multiplier * sum;
      T dev;
      if constexpr (Uniform && G % 4 == 0) {
        // Eight partial sums a lane: the four-wide sum keeps them in
        // registers, where eight of Lanes<4> would not fit.
        if (blocks > 0) {
          dev = detail::wide_deviation<G>(w, blocks, n, mean);
        } else {
          dev = cci::deviation<T>(0, 0, n, [&](std::uint64_t j, bool) { return abs(w[j] - mean); });
        }
      } else if constexpr (Uniform) {
        dev = cci::deviation<T>(blocks, blocks, n,
                                [&](std::uint64_t j, bool) { return abs(w[j] - mean); });
      } else {
        dev = cci::deviation<T>(most_blocks_, fewest_blocks_, longest_, [&](std::uint64_t j, bool in_block) {
          return select(in_block ? in_blocks_[j] : in_tail_[j], abs(w[j] - mean), zero);
        });
      }
      const cci::Point<T> v = cci::point(tp, mean, dev * multiplier, [&](M open) {
        // A slot past a lane's window reads as tp, so it never breaks the test.
        return cci::flat_window(longest_, tp, open, [&](std::uint64_t j) {
          if constexpr (Uniform) return w[j];
          else return select(in_window_[j], w[j], tp);
        });
      });
      if constexpr (Together) at = at + 1 == n ? 0 : at + 1;
      else
        for (std::size_t g = 0; g < G; ++g) index_[g] = index_[g] + 1 == n_[g] ? 0 : index_[g] + 1;
      double* const cell = stage_.data() + t * G;
      v.cci.store(cell);
      v.mean.store(cell + count * G);
      v.md.store(cell + 2 * count * G);
      tp.store(cell + 3 * count * G);
    }
    sum_ = sum;
    if constexpr (Together) index_.fill(at);
  }

  // Every lane at one position of windows of one length: bars' step four
  // lanes at a time (the sums, means and points over Lanes<4>, which stay in
  // registers) around one deviation loop over every lane.
  template <class Tp>
  void wide(std::size_t count, const Tp& tp_of, unsigned fresh) {
    using Q = Lanes<4>;
    T* w = w_.data();
    const std::uint64_t n = n_[0];
    std::uint64_t index = index_[0];
    T sum = sum_;
    for (std::size_t t = 0; t < count; ++t) {
      const T tp = tp_of(t);
      sum = cci::move_sum(sum, tp, w[index]);
      w[index] = tp;
      if (fresh != 0) [[unlikely]] {
        sum = afresh(sum, fresh, index);
      }
      const T mean = multiplier_ * sum;
      const T md = detail::wide_deviation<G>(w, blocks_[0], n, mean) * multiplier_;
      double* const cell = stage_.data() + t * G;
#pragma GCC unroll 4
      for (std::size_t q = 0; q < G / 4; ++q) {
        const Q tp_q = detail::quarter(tp, q);
        const cci::Point<Q> v = cci::point(tp_q, detail::quarter(mean, q), detail::quarter(md, q), [&](Mask<4> open) {
          return cci::flat_window(n, tp_q, open, [&](std::uint64_t j) { return detail::quarter(w[j], q); });
        });
        v.cci.store(cell + 4 * q);
        v.mean.store(cell + count * G + 4 * q);
        v.md.store(cell + 2 * count * G + 4 * q);
        tp_q.store(cell + 3 * count * G + 4 * q);
      }
      index = index + 1 == n ? 0 : index + 1;
    }
    sum_ = sum;
    index_.fill(index);
  }

  LaneState* const* states_;
  bool around_;
  std::array<std::uint64_t, G> n_{}, blocks_{}, index_{};
  std::vector<std::vector<double>> before_;  // each lane's window before the run, oldest first
  std::vector<double> block_;                // typical prices of the bars at hand, G a bar
  std::uint64_t longest_ = 0, fewest_blocks_ = ~std::uint64_t{0}, most_blocks_ = 0;
  bool uniform_ = true, together_ = true;
  std::array<std::array<double*, G>, kLines> out_{};
  std::vector<T> w_;
  T sum_, multiplier_;
  std::vector<M> in_window_, in_blocks_, in_tail_;
  std::vector<double> stage_;
};

// One lane alone: the one-series run itself over its typical prices' three
// series, `run` bars from `bars`.
inline void alone(State& s, const Lane& lane, const std::array<double*, kLines>& lines, std::size_t run,
                  const std::array<const double*, kInputs>& bars) {
  const auto line = [run](double* at) { return at != nullptr ? std::span<double>(at, run) : std::span<double>{}; };
  cci::run(s, {std::span(bars[0], run), std::span(bars[1], run), std::span(bars[2], run)}, lane.multiplier,
           lane.period > cci::kSequentialUpTo, line(lines[0]), {line(lines[1]), line(lines[2]), line(lines[3])});
}

// Whether a run's lines outgrow the caches (send).
template <std::size_t K>
bool around_cache(const lane_walk::LineList<K, kLines>& lines, std::size_t run) {
  std::size_t written = 0;
  for (const auto& lane : lines)
    for (const double* line : lane) written += line != nullptr ? 1 : 0;
  return written * run * sizeof(double) > kAroundCache;
}

// Over assets: every lane reads its own bars; passes of up to kPass lanes.
template <std::size_t K>
void assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
            road_train::LaneStates<LaneState, K> states, const Lane& lane) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  const auto bars = lane_walk::taps_of<K, kInputs>(
      inputs, [](std::size_t, std::size_t i, road_train::InList in) { return in[i].data(); });
  const auto lines = lane_walk::lines_of<K, kLines>(outputs);
  if constexpr (K == 1) {
    alone(*states[0], lane, lines[0], run, bars[0]);
  } else {
    const bool around = around_cache<K>(lines, run);
    const auto passes = [&]<std::size_t G>() {
      std::array<Lane, G> same;
      same.fill(lane);
      for (std::size_t j = 0; j < K; j += G) {
        Pass<G> pass(states.data() + j, same.data(), lines.data() + j, around);
        std::array<std::array<const double*, kInputs>, G> lane_bars;
        for (std::size_t g = 0; g < G; ++g) lane_bars[g] = bars[j + g];
        pass.walk(
            run,
            [&](std::size_t from, std::size_t count, double* out) {
              for (std::size_t g = 0; g < G; ++g) detail::typical_prices(bars[j + g], from, count, G, out + g);
            },
            lane_bars);
        pass.finish();
      }
    };
    // Lanes at one position take one wide pass; lanes apart (assets of other
    // lengths) passes of four.
    bool together = true;
    for (std::size_t j = 0; j < K; ++j) together = together && states[j]->buffer.index == states[0]->buffer.index;
    if (together) passes.template operator()<std::min(K, kWidePass)>();
    else passes.template operator()<std::min(K, kPass)>();
  }
}

// Over option sets: every lane stands at the same bar of lane 0's series, so
// a bar's typical price is taken once for the group, and every pass reads it.
template <std::size_t K>
void options(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
             road_train::LaneStates<LaneState, K> states, const std::array<Lane, K>& lanes) {
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if (run == 0) return;
  const std::array<const double*, kInputs> bars = {inputs[0][0].data(), inputs[0][1].data(), inputs[0][2].data()};
  const auto lines = lane_walk::lines_of<K, kLines>(outputs);
  if constexpr (K == 1) {
    alone(*states[0], lanes[0], lines[0], run, bars);
  } else {
    constexpr std::size_t G = std::min(K, kPass);
    const bool around = around_cache<K>(lines, run);
    // Passes of lanes in the order of their periods: a pass runs over its
    // longest window, and lanes of one period (which stand at one ring
    // position) make a pass that sums without masks. Lanes of one period keep
    // their order (the index breaks the tie, as a stable sort would).
    std::array<std::size_t, K> order;
    for (std::size_t j = 0; j < K; ++j) order[j] = j;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return lanes[a].period != lanes[b].period ? lanes[a].period < lanes[b].period : a < b;
    });
    std::array<LaneState*, K> by_period;
    std::array<Lane, K> lane_of;
    std::array<std::array<double*, kLines>, K> lines_of;
    for (std::size_t j = 0; j < K; ++j) {
      by_period[j] = states[order[j]];
      lane_of[j] = lanes[order[j]];
      lines_of[j] = lines[order[j]];
    }
    // The group's typical prices once for every pass, after the window the
    // longest lane held before the run: the lanes' decisions read their
    // magnitudes from there, and a lane whose window is not the tail of it
    // (a state of another history) from a series of its own.
    const std::uint64_t longest = lane_of[K - 1].period;
    std::vector<double> tp(longest + run);
    double* const at0 = tp.data() + longest;
    {
      const auto& ring = by_period[K - 1]->buffer;
      for (std::uint64_t k = 0, j = ring.index; k < longest; ++k, j = j + 1 == longest ? 0 : j + 1)
        tp[k] = ring.vals[j];
    }
    detail::typical_prices(bars, 0, run, 1, at0);
    std::vector<std::vector<double>> own;
    for (std::size_t j = 0; j < K; j += G) {
      Pass<G> pass(by_period.data() + j, lane_of.data() + j, lines_of.data() + j, around);
      std::array<const double*, G> series;
      for (std::size_t g = 0; g < G; ++g) {
        const std::vector<double>& before = pass.before(g);
        if (std::memcmp(before.data(), at0 - before.size(), before.size() * sizeof(double)) == 0) {
          series[g] = at0;
          continue;
        }
        std::vector<double>& mine = own.emplace_back(before);
        mine.insert(mine.end(), at0, at0 + run);
        series[g] = mine.data() + before.size();
      }
      pass.walk(
          run,
          [at0](std::size_t from, std::size_t count, double* out) {
            // The prices' pointer a local: read through the closure, it was
            // loaded again after every store.
            const double* const tp = at0 + from;
            for (std::size_t t = 0; t < count; ++t) Lanes<G>::splat(tp[t]).store(out + t * G);
          },
          series);
      pass.finish();
    }
  }
}

// What both frames share: the lines, the seeding (which fills the ring over
// bars 0 .. P − 1 and rolls it to bar 2P − 3) and the final state.
struct Lines {
  static constexpr std::size_t inputs = kInputs, options = cci::kOptions, outputs = kLines;
  using LaneState = cci_simd::LaneState;
  using IndicatorState = cci::IndicatorState;

  static frames::Layout<kLines> layout(const Lane& s, std::size_t n, indicator_types::OptionalOutputs flags) {
    using indicator_types::selected;
    const std::uint64_t p = s.period;
    return {.warm_up = 2 * p - 2,
            .lookback = 0,
            .lengths = {n - (2 * p - 2), selected(flags, 0) ? n - p : 0, selected(flags, 1) ? n - p : 0,
                        selected(flags, 2) ? n : 0}};
  }
  static LaneState seed(const Lane& s, const indicator_types::Inputs<kInputs>& in, const frames::Lines<kLines>& l) {
    return {State::init_state(in[0], in[1], in[2], s.period, {l[1], l[2], l[3]})};
  }
  static IndicatorState state(const Lane& s, const indicator_types::Inputs<kInputs>&, LaneState&& state) {
    return IndicatorState{std::move(state), s.multiplier, s.period};
  }
};

// Over assets every lane has the call's period.
struct AssetsDriver {
  Lane lane;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<road_train::NoParams, K>) const {
    assets<K>(in, out, states, lane);
  }
};

struct OptionsDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<LaneState, K> states, road_train::LaneParams<Lane, K> params) const {
    std::array<Lane, K> lanes;
    for (std::size_t j = 0; j < K; ++j) {
      ORVIK_ASSERT(params[j] != nullptr, "cci lane without its option set");
      lanes[j] = *params[j];
    }
    options<K>(in, out, states, lanes);
  }
};

}  // namespace orvik::indicators::simd_indicators::cci_simd
