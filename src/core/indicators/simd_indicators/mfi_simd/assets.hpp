#pragma once
// The money flow index of several assets in lanes, a pair of lanes per pass
// over the whole run. A pass gathers its lanes' rings (all of the one period
// p) oldest first into two windows of p lane vectors that share one
// position, runs the one-series arithmetic lane-wise (typical price, flows,
// the sums moved by the difference, the ages of the newest flows, the
// floored quotient), and scatters the windows back. Each lane's sums are
// taken afresh where the one-series sums are (window_watch::run, a window a
// lane, each watching its flows as the one-series call does), from its
// window oldest first as the one-series step takes them. Every lane rounds
// as the one-series step, so outputs, sums and saved rings are bit for bit
// those of the one-series call.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/pair_windows.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::mfi_simd::assets {

using lane_walk::kPass;
using State = mfi::IndicatorState;

// What a pass of a pair of lanes (T Lanes<2>, or Lanes<1>) carries from bar
// to bar, by value (in registers).
template <class T>
struct Carried {
  T pos, neg, prev_tp;
  numeric::v2m pos_ages, neg_ages;  // window_age.hpp, in integer lanes
  std::uint64_t at;                 // the windows' oldest slot
};

// What a pass of a group of K lanes carries.
template <std::size_t K>
using SimdState = Carried<Lanes<K>>;

// One pass of G lanes over `run` bars: the index of every bar into `out`,
// its typical price into `tp_out` (null entries: not selected).
//
// The scatter keeps each ring's own phase: a lane whose oldest flows sat in
// slot i gets its oldest flows after the run in slot (i + run) mod p, which
// is where the one-series step would have put them, so the saved state is the
// one-series state over the same bars.
template <std::size_t G>
void advance_pass(State* const* states, const ad_simd::LaneBars* bars, double* const* out, double* const* tp_out,
                  std::size_t run, pair_windows::Windows<G>& w) {
  using numeric::v2m;
  const std::uint64_t p = w.period();
  for (std::size_t j = 0; j < G; ++j) {
    const mfi::Buffer& ring = states[j]->buffer;
    ORVIK_ASSERT(ring.capacity == p && ring.count == p && ring.is_valid_ring(),
                 "mfi lanes of one group hold windows of different lengths");
  }
  w.gather([&](std::size_t j) { return states[j]->buffer.index; },
           [&](std::size_t j, std::uint64_t slot, std::size_t i) { return states[j]->buffer.vals[i][slot]; });
  // The ages of the newest flows, from the rings where a state does not know
  // them, as the one-series step takes them.
  for (std::size_t j = 0; j < G; ++j) states[j]->find_ages();
  const State &a = *states[0], &b = *states[G - 1];
  Carried<Lanes<G>> c{ad_simd::pair<G>(a.pos_sum, b.pos_sum),
                      ad_simd::pair<G>(a.neg_sum, b.neg_sum),
                      ad_simd::pair<G>(a.typprice, b.typprice),
                      v2m{static_cast<std::int64_t>(a.pos_age), static_cast<std::int64_t>(b.pos_age)},
                      v2m{static_cast<std::int64_t>(a.neg_age), static_cast<std::int64_t>(b.neg_age)},
                      0};
  // What the watch of each lane reads, as the one-series call's (the rings,
  // untouched until the scatter, hold the bars before the run).
  const auto magnitudes = pair_windows::each_lane<G>([&](std::size_t j) {
    const ad_simd::LaneBars& b = bars[j];
    return mfi::watched_flows(*states[j], b[ad_simd::kHigh], b[ad_simd::kLow], b[ad_simd::kClose], b[ad_simd::kVolume]);
  });

  // The ages in integer lanes, as the one-series step keeps them: the flows'
  // arithmetic keeps the floating-point units busy. Ordinary windows hold
  // both sides and neither sum has its sign bit set, so the exact index is
  // taken behind a branch not taken.
  const v2m one = {1, 1}, period = {static_cast<std::int64_t>(p), static_cast<std::int64_t>(p)};
  const Lanes<G> zero = Lanes<G>::zero();
  const bool emit_tp = tp_out[0] != nullptr;
  Lanes<G>* const positive = w.series[0].data();
  Lanes<G>* const negative = w.series[1].data();
  // Bar t; the sums of the lanes in `fresh` taken afresh from their windows
  // after it.
  const auto step = [=](Carried<Lanes<G>> x, std::size_t t, unsigned fresh) __attribute__((always_inline)) {
    const Lanes<G> tp = typprice::Member::value(ad_simd::at<G>(bars, ad_simd::kHigh, t),
                                                ad_simd::at<G>(bars, ad_simd::kLow, t),
                                                ad_simd::at<G>(bars, ad_simd::kClose, t));
    const mfi::Flows<Lanes<G>> f = mfi::flows(tp, x.prev_tp, ad_simd::at<G>(bars, ad_simd::kVolume, t));
    x.pos = mfi::move_sum(x.pos, f.positive, positive[x.at]);
    x.neg = mfi::move_sum(x.neg, f.negative, negative[x.at]);
    positive[x.at] = f.positive;
    negative[x.at] = f.negative;
    if (++x.at == p) x.at = 0;
    if (fresh != 0) [[unlikely]]
      pair_windows::afresh<G>({&x.pos, &x.neg}, {positive, negative}, p, x.at, fresh);
    x.pos_ages = (x.pos_ages + one) & ~(f.positive != zero).p[0];
    x.neg_ages = (x.neg_ages + one) & ~(f.negative != zero).p[0];
    numeric::Mask<G> pos_in, neg_in;
    pos_in.p[0] = x.pos_ages < period;
    neg_in.p[0] = x.neg_ages < period;
    // Both halves of the pair at once (a lone lane fills both); where a sum
    // is below 0 but both sides hold a flow, the checked index alone.
    const v2m both = pos_in.p[0] & neg_in.p[0];
    const v2m signs = std::bit_cast<v2m>(x.pos.p[0]) | std::bit_cast<v2m>(x.neg.p[0]);
    ad_simd::put<G>(window_age::bits(both & ~signs) == 3 ? mfi::index(x.pos, x.neg)
                    : window_age::bits(both) == 3       ? mfi::value(x.pos, x.neg)
                                                        : mfi::value(x.pos, x.neg, pos_in, neg_in),
                    out, t);
    if (emit_tp) ad_simd::put<G>(tp, tp_out, t);
    x.prev_tp = tp;
    return x;
  };
  c = pair_windows::run<G>(c, states, p, run, magnitudes, step);

  // Scatter: the window's oldest flows are now at position c.at.
  for (std::size_t j = 0; j < G; ++j) {
    mfi::Buffer& ring = states[j]->buffer;
    w.scatter(j, c.at, ring, run, [&](std::uint64_t slot, double positive, double negative) {
      ring.vals[0][slot] = positive;
      ring.vals[1][slot] = negative;
    });
    states[j]->pos_sum = c.pos.p[0][j];
    states[j]->neg_sum = c.neg.p[0][j];
    states[j]->typprice = c.prev_tp.p[0][j];
    states[j]->pos_age = static_cast<double>(c.pos_ages[j]);
    states[j]->neg_age = static_cast<double>(c.neg_ages[j]);
  }
}

template <std::size_t K>
void advance(State* const* states, const ad_simd::LaneBars* bars, double* const* out, double* const* tp_out,
             std::size_t run) {
  if (run == 0) return;
  constexpr std::size_t G = std::min(K, kPass);
  pair_windows::Windows<G> w(states[0]->buffer.capacity);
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
