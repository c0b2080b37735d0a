#pragma once
// The money flow index of one series under several periods in lanes. A
// bar's typical price and flows read only the series, and all option sets
// stand at the same bar of it, so their windows are the newest p flows of
// one history: the group keeps that history once (as long as its longest
// window), computes each bar's typical price and flows once, and every lane
// reads the flows leaving its own window p bars back. The flows and the
// order of the sum updates are the one-series step's, so every lane's
// outputs and sums are bit for bit those of the one-series call under its
// period, and each ring goes back in the one-series layout.
//
// The history is linear, not a ring: the newest `capacity` flows oldest
// first, followed by room for one block of bars. A lane of period p reads its
// entering flows at `capacity + t` and its leaving ones at `capacity − p + t`
// (unsigned offsets that cannot wrap, p being at most the capacity); after a
// block the newest `capacity` flows slide to the front.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <cstring>
#include <vector>

#include "fault.hpp"
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"

namespace orvik::indicators::simd_indicators::mfi_simd::options {

using lane_walk::kPass;
using State = mfi::IndicatorState;

// The fewest bars of a block; a block is at least as long as the history, so
// sliding costs at most one copy per bar.
inline constexpr std::size_t kBlock = 1024;

struct History {
  std::uint64_t capacity;
  std::size_t block;
  std::vector<double> positive, negative;  // capacity + block flows each
  std::vector<double> tp;                  // the block's typical prices
  double last_tp;                          // of the last bar taken

  // From the ring of the given (full) state, oldest first.
  History(const State& source, std::size_t run)
      : capacity(source.buffer.capacity),
        block(std::min<std::size_t>(std::max<std::size_t>(kBlock, capacity), run)),
        positive(capacity + block),
        negative(capacity + block),
        tp(block),
        last_tp(source.typprice) {
    const mfi::Buffer& ring = source.buffer;
    std::uint64_t slot = ring.index;
    for (std::uint64_t k = 0; k < capacity; ++k) {
      positive[k] = ring.vals[0][slot];
      negative[k] = ring.vals[1][slot];
      if (++slot == capacity) slot = 0;
    }
  }

  // The typical prices and flows of `bars` bars from bar 0 of the series,
  // after the history.
  void compute(const ad_simd::LaneBars& series, std::size_t bars) {
    for (std::size_t t = 0; t < bars; ++t) {
      const double p = typprice::Member::value(series[ad_simd::kHigh][t], series[ad_simd::kLow][t],
                                               series[ad_simd::kClose][t]);
      const mfi::Flows<double> f = mfi::flows(p, last_tp, series[ad_simd::kVolume][t]);
      positive[capacity + t] = f.positive;
      negative[capacity + t] = f.negative;
      tp[t] = last_tp = p;
    }
  }

  // After a block of `bars` bars: its newest `capacity` flows to the front.
  void slide(std::size_t bars) {
    std::memmove(positive.data(), positive.data() + bars, capacity * sizeof(double));
    std::memmove(negative.data(), negative.data() + bars, capacity * sizeof(double));
  }

  // A lane's window of p flows back into its ring, keeping the ring's phase:
  // its oldest flows move `run` slots on from where they were, which is
  // where the one-series step would have put them.
  void write_state(State& s, std::uint64_t run, double pos_sum, double neg_sum) const {
    mfi::Buffer& ring = s.buffer;
    const std::uint64_t p = ring.capacity;
    const std::uint64_t shift = run % p;
    std::uint64_t slot = ring.index < p - shift ? ring.index + shift : ring.index - (p - shift);
    ring.index = slot;
    ring.prev_idx = slot == 0 ? p - 1 : slot - 1;
    for (std::uint64_t k = capacity - p; k < capacity; ++k) {
      ring.vals[0][slot] = positive[k];
      ring.vals[1][slot] = negative[k];
      if (++slot == p) slot = 0;
    }
    s.pos_sum = pos_sum;
    s.neg_sum = neg_sum;
    s.typprice = last_tp;
  }
};

// One pass of G lanes over the `bars` bars of a block: `entering_*` hold the
// block's flows, lane j's leaving flows start at `leaving_*[j]`.
template <std::size_t G>
void advance_pass(const double* entering_pos, const double* entering_neg, const double* const* leaving_pos,
                  const double* const* leaving_neg, double* const* out, double* pos_sum, double* neg_sum,
                  std::size_t bars) {
  Lanes<G> pos = ad_simd::load<G>(pos_sum), neg = ad_simd::load<G>(neg_sum);
  for (std::size_t t = 0; t < bars; ++t) {
    pos = mfi::move_sum(pos, Lanes<G>::splat(entering_pos[t]), ad_simd::pair<G>(leaving_pos[0][t], leaving_pos[G - 1][t]));
    neg = mfi::move_sum(neg, Lanes<G>::splat(entering_neg[t]), ad_simd::pair<G>(leaving_neg[0][t], leaving_neg[G - 1][t]));
    ad_simd::put<G>(mfi::value(pos, neg), out, t);
  }
  ad_simd::store<G>(pos, pos_sum);
  ad_simd::store<G>(neg, neg_sum);
}

// K lanes over `run` bars of `series` (the shared bars), lane j with period
// periods[j], its index into out[j] and the typical prices into tp_out[j]
// (null: not selected).
template <std::size_t K>
void advance(State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
             double* const* out, double* const* tp_out, std::size_t run) {
  if (run == 0) return;
  std::size_t source = 0;
  std::array<double, K> pos_sum, neg_sum;
  for (std::size_t j = 0; j < K; ++j) {
    const mfi::Buffer& ring = states[j]->buffer;
    ORVIK_ASSERT(ring.capacity == periods[j] && ring.count == periods[j] && ring.is_valid_ring(),
                 "mfi lane whose window is not its full period");
    if (periods[j] > periods[source]) source = j;
    pos_sum[j] = states[j]->pos_sum;
    neg_sum[j] = states[j]->neg_sum;
  }
  History h(*states[source], run);
  const std::uint64_t cap = h.capacity;

  constexpr std::size_t G = std::min(K, kPass);
  std::array<const double*, K> leaving_pos, leaving_neg;
  std::array<double*, K> cells;
  for (std::size_t j = 0; j < K; ++j) {
    leaving_pos[j] = h.positive.data() + (cap - periods[j]);
    leaving_neg[j] = h.negative.data() + (cap - periods[j]);
  }
  for (std::size_t from = 0; from < run; from += h.block) {
    const std::size_t bars = std::min(h.block, run - from);
    ad_simd::LaneBars at;
    for (std::size_t s = 0; s < 4; ++s) at[s] = series[s] + from;
    h.compute(at, bars);
    for (std::size_t j = 0; j < K; ++j) {
      cells[j] = out[j] + from;
      if (tp_out[j] != nullptr) std::memcpy(tp_out[j] + from, h.tp.data(), bars * sizeof(double));
    }
    for (std::size_t j = 0; j < K; j += G)
      advance_pass<G>(h.positive.data() + cap, h.negative.data() + cap, leaving_pos.data() + j, leaving_neg.data() + j,
                      cells.data() + j, pos_sum.data() + j, neg_sum.data() + j, bars);
    h.slide(bars);
  }
  for (std::size_t j = 0; j < K; ++j) h.write_state(*states[j], run, pos_sum[j], neg_sum[j]);
}

// What the shared frames use (money_flow_frames.hpp).
struct Kernel {
  using IndicatorState = indicators::mfi::IndicatorState;
  static constexpr std::size_t outputs = 2;
  static constexpr const char* kWithoutSeries = "mfi lane without its four input series";
  static constexpr const char* kWithoutOptions = "mfi lane without its option set";
  static constexpr auto min_length = indicators::mfi::min_length;
  static constexpr auto valid_options = indicators::mfi::valid_options;
  // The typical prices cover every bar, the warm-up's included.
  static std::array<std::size_t, 2> lengths(std::size_t length, std::uint64_t p, indicator_types::OptionalOutputs flags) {
    return {length - p, indicator_types::selected(flags, 0) ? length : 0};
  }
  static IndicatorState seed(const indicator_types::Inputs<4>& in, std::uint64_t p,
                             const std::array<std::span<double>, 2>& lines) {
    return IndicatorState::init_state(in, p, lines[1]);
  }
  template <std::size_t K>
  static void advance(State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
                      const lane_walk::LineList<K, 2>& lines, std::size_t run) {
    std::array<double*, K> cells, tp;
    for (std::size_t j = 0; j < K; ++j) {
      cells[j] = lines[j][0];
      tp[j] = lines[j][1];
    }
    options::advance<K>(states, periods, series, cells.data(), tp.data(), run);
  }
};

}  // namespace orvik::indicators::simd_indicators::mfi_simd::options
