#pragma once
// The money flow index of several assets in lanes, a pair of lanes per pass
// over the whole run. A pass gathers its lanes' rings (all of the one period
// p) oldest first into two windows of p lane vectors that share one
// position, runs the one-series arithmetic lane-wise (typical price, flows,
// the sums moved by the difference, the ages of the newest flows, the
// floored quotient), and scatters the windows back. Every lane rounds as the
// one-series step, so outputs, sums and saved rings are bit for bit those of
// the one-series call.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fault.hpp"
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::mfi_simd::assets {

using lane_walk::kPass;
using State = mfi::IndicatorState;

// The lane state of a pass: its lanes' windows as lane vectors sharing one
// position; the sums and that position travel beside them (advance_pass).
template <std::size_t G>
struct Windows;
template <std::size_t K>
using SimdState = Windows<K>;

// The windows of one pass, reused by every pass of a run.
template <std::size_t G>
struct Windows {
  std::vector<Lanes<G>> positive, negative;
  explicit Windows(std::uint64_t period) : positive(period), negative(period) {}
};

// The typical price of bar t of the G lanes of a pass, lane-wise by the
// one-series formula.
template <std::size_t G>
inline Lanes<G> typical(const ad_simd::LaneBars* bars, std::size_t t) {
  return typprice::Member::value(ad_simd::at<G>(bars, ad_simd::kHigh, t), ad_simd::at<G>(bars, ad_simd::kLow, t),
                                 ad_simd::at<G>(bars, ad_simd::kClose, t));
}

// One pass of G lanes over `run` bars: the index of every bar into `out`,
// its typical price into `tp_out` (null entries: not selected).
//
// The scatter keeps each ring's own phase: a lane whose oldest flows sat in
// slot i gets its oldest flows after the run in slot (i + run) mod p, which
// is where the one-series step would have put them, so the saved state is the
// one-series state over the same bars.
template <std::size_t G>
void advance_pass(State* const* states, const ad_simd::LaneBars* bars, double* const* out, double* const* tp_out,
                  std::size_t run, Windows<G>& w) {
  const std::uint64_t p = w.positive.size();
  double pos_sum[G], neg_sum[G], last_tp[G];
  for (std::size_t j = 0; j < G; ++j) {
    const mfi::Buffer& ring = states[j]->buffer;
    ORVIK_ASSERT(ring.capacity == p && ring.count == p && ring.is_valid_ring(),
                 "mfi lanes of one group hold windows of different lengths");
    pos_sum[j] = states[j]->pos_sum;
    neg_sum[j] = states[j]->neg_sum;
    last_tp[j] = states[j]->typprice;
  }
  // Gather, oldest first.
  for (std::uint64_t k = 0; k < p; ++k) {
    std::uint64_t slot[G];
    for (std::size_t j = 0; j < G; ++j) {
      const std::uint64_t i = states[j]->buffer.index;
      slot[j] = k < p - i ? i + k : k - (p - i);
    }
    const mfi::Buffer& a = states[0]->buffer;
    const mfi::Buffer& b = states[G - 1]->buffer;
    w.positive[k] = ad_simd::pair<G>(a.vals[0][slot[0]], b.vals[0][slot[G - 1]]);
    w.negative[k] = ad_simd::pair<G>(a.vals[1][slot[0]], b.vals[1][slot[G - 1]]);
  }

  // The ages of the newest flows, from the windows (a state may not know them).
  double pos_age[G], neg_age[G];
  for (std::size_t j = 0; j < G; ++j) {
    const auto age = [&](const std::vector<Lanes<G>>& window) {
      return static_cast<double>(
          window_age::newest(p, [&](std::uint64_t k) { return window[p - 1 - k][j] != 0.0; }));
    };
    pos_age[j] = age(w.positive);
    neg_age[j] = age(w.negative);
  }

  // The ages in integer lanes, as the one-series step keeps them: the flows'
  // arithmetic keeps the floating-point units busy. Ordinary windows hold
  // both sides and neither sum has its sign bit set, so the exact index is
  // taken behind a branch not taken.
  struct Running {
    Lanes<G> pos, neg, prev_tp;
    v2m pos_ages, neg_ages;
    std::uint64_t s;  // the slot of the window's oldest flows
  };
  Running now{ad_simd::load<G>(pos_sum),
              ad_simd::load<G>(neg_sum),
              ad_simd::load<G>(last_tp),
              {static_cast<std::int64_t>(pos_age[0]), static_cast<std::int64_t>(pos_age[G - 1])},
              {static_cast<std::int64_t>(neg_age[0]), static_cast<std::int64_t>(neg_age[G - 1])},
              0};
  const std::int64_t window = static_cast<std::int64_t>(p);
  const v2m one = {1, 1}, period = {window, window};
  const Lanes<G> zero = Lanes<G>::zero();
  std::array<window_watch::Tracker, G> watch;
  for (std::size_t j = 0; j < G; ++j) watch[j] = window_watch::Tracker::start(states[j]->watch, p);
  // What the bars read and write, by value: through a reference, every
  // store of an output would have them loaded again.
  Lanes<G>* const positive = w.positive.data();
  Lanes<G>* const negative = w.negative.data();
  std::array<double*, G> cells, tps;
  for (std::size_t j = 0; j < G; ++j) {
    cells[j] = out[j];
    tps[j] = tp_out[j];
  }
  const bool emit_tp = tp_out[0] != nullptr;
  // Bar t of typical price tp and flows f; the sums of the lanes of `fresh`
  // taken afresh from their windows after it.
  const auto step = [=, &w](Running x, std::size_t t, const Lanes<G>& tp, const mfi::Flows<Lanes<G>>& f,
                            unsigned fresh) __attribute__((always_inline)) {
    x.pos = mfi::move_sum(x.pos, f.positive, positive[x.s]);
    x.neg = mfi::move_sum(x.neg, f.negative, negative[x.s]);
    positive[x.s] = f.positive;
    negative[x.s] = f.negative;
    if (fresh != 0) [[unlikely]]
      ad_simd::sums_afresh<G>(fresh, w.positive, w.negative, x.s, x.pos, x.neg);
    x.pos_ages = (x.pos_ages + one) & ~(f.positive != zero).p[0];
    x.neg_ages = (x.neg_ages + one) & ~(f.negative != zero).p[0];
    Mask<G> pos_in, neg_in;
    pos_in.p[0] = x.pos_ages < period;
    neg_in.p[0] = x.neg_ages < period;
    // Both halves of the pair at once (a lone lane fills both); where a sum
    // is below 0 but both sides hold a flow, the checked index alone.
    const v2m both = pos_in.p[0] & neg_in.p[0];
    const v2m signs = std::bit_cast<v2m>(x.pos.p[0]) | std::bit_cast<v2m>(x.neg.p[0]);
    ad_simd::put<G>(window_age::bits(both & ~signs) == 3 ? mfi::index(x.pos, x.neg)
                    : window_age::bits(both) == 3       ? mfi::value(x.pos, x.neg)
                                                        : mfi::value(x.pos, x.neg, pos_in, neg_in),
                    cells.data(), t);
    if (emit_tp) ad_simd::put<G>(tp, tps.data(), t);
    x.prev_tp = tp;
    if (++x.s == p) x.s = 0;
    return x;
  };
  // A bar run alone: its typical price and flows, formed once.
  struct In {
    Lanes<G> tp;
    mfi::Flows<Lanes<G>> flows;
  };
  // The typical prices and flows the magnitudes formed, for the plain bars.
  enum : std::size_t { kPrice, kPositive, kNegative };
  ad_simd::Formed<G, 3> formed;
  // The flows' magnitudes of lane j's bars t .. t + 3, before any bar of
  // the run or after: the price before each from the bars (the run's first
  // from the state).
  // The walk asks them mostly in order: the price before the four then is
  // the last of the four asked before.
  const Lanes<G> first_prev = now.prev_tp;
  std::array<std::size_t, G> next{};
  std::array<double, G> last{};
  for (std::size_t j = 0; j < G; ++j) last[j] = first_prev[j];
  const auto magnitudes = [&](std::size_t j, std::size_t t) __attribute__((always_inline)) {
    const ad_simd::LaneBars& x = bars[j];
    const Quad price = typprice::Member::value(Quad::load(x[ad_simd::kHigh] + t), Quad::load(x[ad_simd::kLow] + t),
                                               Quad::load(x[ad_simd::kClose] + t));
    const Quad prev = t == next[j] ? mfi::shifted(last[j], price)
                      : t == 0     ? mfi::shifted(first_prev[j], price)
                                   : typprice::Member::value(Quad::load(x[ad_simd::kHigh] + t - 1),
                                                             Quad::load(x[ad_simd::kLow] + t - 1),
                                                             Quad::load(x[ad_simd::kClose] + t - 1));
    next[j] = t + 4;
    last[j] = price[3];
    const mfi::Flows<Quad> f = mfi::flows(price, prev, Quad::load(x[ad_simd::kVolume] + t));
    formed.keep(j, t, kPrice, price);
    formed.keep(j, t, kPositive, f.positive);
    formed.keep(j, t, kNegative, f.negative);
    return mfi::magnitude(f.positive, f.negative);
  };
  now = ad_simd::watched_pass<G>(
      watch, run, w.positive, w.negative, now,
      [&](const Running& x, std::size_t t) __attribute__((always_inline)) {
        const Lanes<G> tp = typical<G>(bars, t);
        return In{tp, mfi::flows(tp, x.prev_tp, ad_simd::at<G>(bars, ad_simd::kVolume, t))};
      },
      [](const In& in) { return mfi::magnitude(in.flows.positive, in.flows.negative); },
      [&](Running x, std::size_t t, const In& in, unsigned fresh)
          __attribute__((always_inline)) { return step(x, t, in.tp, in.flows, fresh); },
      [&](Running x, std::size_t t) __attribute__((always_inline)) {
#pragma GCC unroll 4
        for (std::size_t k = t; k < t + 4; ++k)
          x = step(x, k, formed.at(k, kPrice), {formed.at(k, kPositive), formed.at(k, kNegative)}, 0);
        return x;
      },
      magnitudes, [](double positive, double negative) { return mfi::magnitude(positive, negative); });
  for (std::size_t j = 0; j < G; ++j) states[j]->watch = watch[j].stop(run);
  const std::uint64_t s = now.s;
  const v2m pos_ages = now.pos_ages, neg_ages = now.neg_ages;

  // Scatter: the window's oldest flows are now at position s.
  ad_simd::store<G>(now.pos, pos_sum);
  ad_simd::store<G>(now.neg, neg_sum);
  ad_simd::store<G>(now.prev_tp, last_tp);
  for (std::size_t j = 0; j < G; ++j) {
    pos_age[j] = static_cast<double>(pos_ages[j]);
    neg_age[j] = static_cast<double>(neg_ages[j]);
  }
  for (std::size_t j = 0; j < G; ++j) {
    mfi::Buffer& ring = states[j]->buffer;
    ring.move_on(run);
    std::uint64_t slot = ring.index;
    std::uint64_t from = s;
    for (std::uint64_t k = 0; k < p; ++k) {
      ring.vals[0][slot] = w.positive[from].p[0][j];
      ring.vals[1][slot] = w.negative[from].p[0][j];
      if (++slot == p) slot = 0;
      if (++from == p) from = 0;
    }
    states[j]->pos_sum = pos_sum[j];
    states[j]->neg_sum = neg_sum[j];
    states[j]->typprice = last_tp[j];
    states[j]->pos_age = pos_age[j];
    states[j]->neg_age = neg_age[j];
  }
}

template <std::size_t K>
void advance(State* const* states, const ad_simd::LaneBars* bars, double* const* out, double* const* tp_out,
             std::size_t run) {
  constexpr std::size_t G = std::min(K, kPass);
  Windows<G> w(states[0]->buffer.capacity);
  for (std::size_t j = 0; j < K; j += G) advance_pass<G>(states + j, bars + j, out + j, tp_out + j, run, w);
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
  static void advance(State* const* states, const ad_simd::LaneBars* bars, const lane_walk::LineList<K, 2>& lines,
                      std::size_t run) {
    std::array<double*, K> cells, tp;
    for (std::size_t j = 0; j < K; ++j) {
      cells[j] = lines[j][0];
      tp[j] = lines[j][1];
    }
    assets::advance<K>(states, bars, cells.data(), tp.data(), run);
  }
};

}  // namespace orvik::indicators::simd_indicators::mfi_simd::assets
