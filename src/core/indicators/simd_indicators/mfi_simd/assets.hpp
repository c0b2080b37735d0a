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
#include <tuple>
#include <type_traits>

#include "fault.hpp"
#include "indicators/flow_rows.hpp"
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
  T pos, neg;
  numeric::v2m pos_ages, neg_ages;  // window_age.hpp, in integer lanes
};

// What a pass of a group of K lanes carries.
template <std::size_t K>
using SimdState = Carried<Lanes<K>>;

// One pass of G lanes over `run` bars: the index of every bar into `out`,
// its typical price into `tp_out` (null entries: not selected).
//
// The typical prices and flows of a block are formed first, four bars to an
// operation (each lane's magnitudes with them), the loop then moves the sums
// over them, and the indexes are formed after it, four bars to an operation
// (pair_windows.hpp). The scatter keeps each ring's own phase: a lane whose
// oldest flows sat in slot i gets its oldest flows after the run in slot
// (i + run) mod p, which is where the one-series step would have put them,
// so the saved state is the one-series state over the same bars.
template <std::size_t G>
void advance_pass(State* const* states, const ad_simd::LaneBars* bars, double* const* out, double* const* tp_out,
                  std::size_t run, pair_windows::Windows<G>& w) {
  using numeric::Quad;
  using numeric::v2m;
  const std::uint64_t p = w.p;
  for (std::size_t j = 0; j < G; ++j) {
    const mfi::Buffer& ring = states[j]->buffer;
    ORVIK_ASSERT(ring.capacity == p && ring.count == p && ring.is_valid_ring(),
                 "mfi lanes of one group hold windows of different lengths");
  }
  w.gather([&](std::size_t j) { return states[j]->buffer.index; },
           [&](std::size_t j, std::uint64_t slot, std::size_t i) { return states[j]->buffer.vals[i][slot]; },
           [](double a, double b) { return mfi::magnitude(a, b); });
  // The ages of the newest flows, from the rings where a state does not know
  // them, as the one-series step takes them.
  for (std::size_t j = 0; j < G; ++j) states[j]->find_ages();
  const State &a = *states[0], &b = *states[G - 1];
  Carried<Lanes<G>> c{ad_simd::pair<G>(a.pos_sum, b.pos_sum),
                      ad_simd::pair<G>(a.neg_sum, b.neg_sum),
                      v2m{static_cast<std::int64_t>(a.pos_age), static_cast<std::int64_t>(b.pos_age)},
                      v2m{static_cast<std::int64_t>(a.neg_age), static_cast<std::int64_t>(b.neg_age)}};
  std::array<double, G> before;  // each lane's typical price of the bar before the block's first
  for (std::size_t j = 0; j < G; ++j) before[j] = states[j]->typprice;

  // The ages in integer lanes, as the one-series step keeps them: the flows'
  // arithmetic keeps the floating-point units busy.
  const v2m one = {1, 1}, period = {static_cast<std::int64_t>(p), static_cast<std::int64_t>(p)};
  const Lanes<G> zero = Lanes<G>::zero();
  const Lanes<G>* const positive = w.series[0].get();
  const Lanes<G>* const negative = w.series[1].get();
  Lanes<G>* const pos_sides = w.sums[0].get();
  Lanes<G>* const neg_sides = w.sums[1].get();
  // Four bars' typical prices against those of the bars before each (the
  // block's first against the lane's last), or one bar's. The typical
  // prices' cells by value: read through `tp_out`, each was loaded again
  // after every store to the rows.
  std::array<double*, G> tps;
  for (std::size_t j = 0; j < G; ++j) tps[j] = tp_out[j];
  const auto form = [&before, tps](const auto j, const auto& at, std::size_t t, auto& pos, auto& neg, auto& m)
                        __attribute__((always_inline)) {
    const auto tp = typprice::Member::value(at(ad_simd::kHigh), at(ad_simd::kLow), at(ad_simd::kClose));
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(tp)>, Quad>) {
      const mfi::Flows<Quad> f = mfi::flows(tp, mfi::shifted(before[j], tp), at(ad_simd::kVolume));
      if (tps[j] != nullptr) tp.store(tps[j] + t);
      before[j] = tp[3];
      pos = f.positive;
      neg = f.negative;
    } else {
      const mfi::Flows<double> f = mfi::flows(tp, before[j], at(ad_simd::kVolume));
      if (tps[j] != nullptr) tps[j][t] = tp;
      before[j] = tp;
      pos = f.positive;
      neg = f.negative;
    }
    m = mfi::magnitude(pos, neg);
  };
  const auto block = [&](std::size_t t0, std::size_t len, const auto& ahead) __attribute__((always_inline)) {
    // Bar t's ages from its sums, and what its index reads of them to its
    // cells of the sides' rows: a side without a flow in its window as
    // exactly 0 (NaN where its sum is), the index's exact value; an
    // ordinary window's sides are its sums.
    const auto finish = [=](Carried<Lanes<G>> x, std::size_t t) __attribute__((always_inline)) {
      ahead.fetch(t);
      x.pos_ages = (x.pos_ages + one) & ~(positive[p + t] != zero).p[0];
      x.neg_ages = (x.neg_ages + one) & ~(negative[p + t] != zero).p[0];
      numeric::Mask<G> pos_in, neg_in;
      pos_in.p[0] = x.pos_ages < period;
      neg_in.p[0] = x.neg_ages < period;
      pos_sides[t] = numeric::select(pos_in, x.pos, x.pos - x.pos);
      neg_sides[t] = numeric::select(neg_in, x.neg, x.neg - x.neg);
      return x;
    };
    // The lanes in `fresh` taken afresh in place of their slide.
    const auto [plain, careful] = pair_windows::two_sums<G, Carried<Lanes<G>>>(
        positive, negative, p, [](Carried<Lanes<G>>& x) { return std::tie(x.pos, x.neg); },
        [](const Lanes<G>& sum, const Lanes<G>& entering, const Lanes<G>& leaving) {
          return mfi::move_sum(sum, entering, leaving);
        },
        finish);
    c = pair_windows::run<G>(c, states, w, len, plain, careful);
    std::size_t t = 0;
    for (; t + 4 <= len; t += 4) {
      std::array<Quad, 2> pos, neg;
      flow_rows::load_pairs(pos_sides + t, pos[0], pos[1]);
      flow_rows::load_pairs(neg_sides + t, neg[0], neg[1]);
      for (std::size_t j = 0; j < G; ++j) mfi::value(pos[j], neg[j]).store(out[j] + t0 + t);
    }
    for (; t < len; ++t) ad_simd::put<G>(mfi::value(pos_sides[t], neg_sides[t]), out, t0 + t);
  };
  const std::size_t len = pair_windows::blocks<G>(w, bars, run, form, block);

  for (std::size_t j = 0; j < G; ++j) {
    mfi::Buffer& ring = states[j]->buffer;
    w.scatter(j, ring, run, len, [&](std::uint64_t slot, double positive, double negative) {
      ring.vals[0][slot] = positive;
      ring.vals[1][slot] = negative;
    });
    states[j]->pos_sum = c.pos.p[0][j];
    states[j]->neg_sum = c.neg.p[0][j];
    states[j]->typprice = before[j];
    states[j]->pos_age = static_cast<double>(c.pos_ages[j]);
    states[j]->neg_age = static_cast<double>(c.neg_ages[j]);
  }
}

template <std::size_t K>
void advance(State* const* states, const ad_simd::LaneBars* bars, double* const* out, double* const* tp_out,
             std::size_t run) {
  if (run == 0) return;
  constexpr std::size_t G = std::min(K, kPass);
  pair_windows::Windows<G> w(states[0]->buffer.capacity, run);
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
