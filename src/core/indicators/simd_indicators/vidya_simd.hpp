#pragma once
// The variable index dynamic average in lanes: a lane's two window sums, its
// last average and its options, and the frame pieces both forms share. The
// step is the core's template, operation for operation the scalar one (the
// five fused multiply-adds lane by lane), and each window's sums are taken
// afresh where the one-series sums are (window_watch.hpp), so every lane's
// values are bit for bit those of the one-series calculation.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "common.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/vidya.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::vidya_simd {

namespace core = indicators::vidya;

// The sums of one window, as stddev::State.
template <class T>
struct Window {
  T sum{};
  T sum_sq{};
  auto fields() { return std::tie(sum, sum_sq); }
};

template <class T>
struct Lane {
  Window<T> short_state;
  Window<T> long_state;
  T prev_vidya{};
  T short_multiplier{};  // 1 / short
  T long_multiplier{};   // 1 / long
  T alpha{};
  T most{};        // the largest quotient of the deviations the periods allow
  T short_count{};  // the short period as a number
  T long_count{};   // the long period as a number
  T still_last{};  // the newest value, and how many of the newest values equal it
  T still_same{};
  auto fields() {
    return std::tuple_cat(short_state.fields(), long_state.fields(),
                          std::tie(prev_vidya, short_multiplier, long_multiplier, alpha, most, short_count, long_count,
                                   still_last, still_same));
  }
  std::array<window_watch::Watch, 2> watches;  // the short window's, the long one's
  bool paired = false;  // run beside another lane (core::run_pair): its own run is done
};

// What the watched walk needs of a lane (lane_walk::watched): two windows
// over the value entering (tap 0), the short one and the long one, their
// sums taken afresh as the seed takes them (plain additions from +0), and
// the bar then stepped from the average before it.
struct Watched {
  static constexpr std::size_t windows = 2;
  static constexpr std::size_t values = 0;  // both windows take in tap 0's values
  static std::uint64_t span(const Lane<double>& s, std::size_t k) {
    return static_cast<std::uint64_t>(k == 0 ? s.short_count : s.long_count);
  }
  [[gnu::always_inline]] static std::array<double, 5> refresh(Lane<double>& after, const Lane<double>& before,
                                       const std::array<const double*, 3>& at, unsigned fresh) {
    const double x = at[0][0];
    const auto afresh = [&](Window<double>& w, std::uint64_t p) {
      const stddev::State f = stddev::State::rounded_sums({at[0] - (p - 1), p});
      w = {f.sum, f.sum_sq};
    };
    if (fresh & 1u) afresh(after.short_state, span(after, 0));
    if (fresh & 2u) afresh(after.long_state, span(after, 1));
    const stddev::Moments<double> sh =
        stddev::variance_of(after.short_state.sum, after.short_state.sum_sq, after.short_multiplier);
    const stddev::Moments<double> lo =
        stddev::variance_of(after.long_state.sum, after.long_state.sum_sq, after.long_multiplier);
    const double short_dev = stddev::deviation_of(sh.deviation, after.still_same >= after.short_count);
    const double long_dev = stddev::deviation_of(lo.deviation, after.still_same >= after.long_count);
    after.prev_vidya = numeric::fma(x - before.prev_vidya, core::factor(short_dev, long_dev, after.alpha, after.most),
                                    before.prev_vidya);
    return {after.prev_vidya, sh.mean, lo.mean, short_dev, long_dev};
  }
  // A short window summed afresh at every bar: the one-series loop, whose
  // values the lane's step gives bit for bit.
  template <std::size_t Lines>
  static void alone(Lane<double>& lane, const std::array<const double*, 3>& at,
                    const std::array<double*, Lines>& lines, std::size_t run) {
    if (lane.paired) {
      lane.paired = false;
      return;
    }
    const std::uint64_t s = span(lane, 0), l = span(lane, 1);
    core::State st{{lane.short_state.sum, lane.short_state.sum_sq, lane.watches[0]},
                   {lane.long_state.sum, lane.long_state.sum_sq, lane.watches[1]},
                   lane.prev_vidya};
    core::Lines out{};
    for (std::size_t k = 0; k < Lines; ++k)
      if (lines[k] != nullptr) out[k] = {lines[k], run};
    core::run(st, {at[0] - l, l + run}, s, l, lane.short_multiplier, lane.long_multiplier, lane.alpha, out);
    lane.short_state = {st.short_state.sum, st.short_state.sum_sq};
    lane.long_state = {st.long_state.sum, st.long_state.sum_sq};
    lane.watches = {st.short_state.watch, st.long_state.watch};
    lane.prev_vidya = st.prev_vidya;
  }
};

// One lane's options, precomputed once per call.
struct Params {
  std::pair<double, double> multipliers;  // 1 / short, 1 / long
  std::pair<std::uint64_t, std::uint64_t> periods;
  double alpha;
};

// The options of one set, checked: periods as counts and their reciprocals.
inline Params params_of(const std::array<double, 3>& o) {
  const std::uint64_t s = common::to_count(o[0]), l = common::to_count(o[1]);
  return {{1.0 / static_cast<double>(s), 1.0 / static_cast<double>(l)}, {s, l}, o[2]};
}

inline constexpr auto lane_step = [](auto& s, const auto& x) {
  core::Stillness<std::remove_cvref_t<decltype(x[0])>> still{s.still_last, s.still_same};
  const auto flat = still.next(x[0], s.long_count);
  s.still_last = still.last;
  s.still_same = still.same;
  const auto b = core::step(s, x[0], x[1], x[2], s.short_multiplier, s.long_multiplier, s.alpha, s.most,
                            still.same >= s.short_count, flat);
  return std::array{b.vidya, b.short_mean, b.long_mean, b.short_dev, b.long_dev};
};

// Lines [vidya, short_sma, long_sma, short_stddev, long_stddev] per lane;
// lane j's window holds its long period of values before the run.
template <std::size_t K, class ParamsOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, ParamsOf&& params) {
  const auto taps = lane_walk::taps_of<K, 3>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    const auto [s, l] = params(j).periods;
    const std::size_t at[3] = {l, l - s, 0};  // entering, leaving the short window, leaving the long one
    return in[0].data() + at[i];
  });
  // How long the price has stood still before the run, from each lane's window.
  for (std::size_t j = 0; j < K; ++j) {
    const std::size_t l = params(j).periods.second;
    const double* w = inputs[j][0].data();
    states[j]->still_last = w[l - 1];
    states[j]->still_same = core::Stillness<double>::count({w, l});
  }
  const auto lines = lane_walk::lines_of<K, 5>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  // Lanes whose short window is summed afresh at every bar, two of one set
  // of options at a time (core::run_pair); the walk below passes them by.
  // Where a fused multiply-add is a call (the baseline level), a pair would
  // pay for two calls a bar apart: each lane runs alone there.
  if constexpr (K > 1 && numeric::fma_chain::kInstruction) {
    const auto eligible = [&](std::size_t j) {
      const auto [s, l] = params(j).periods;
      return s <= window_watch::kShort && l > window_watch::kShort;
    };
    const auto same = [&](std::size_t a, std::size_t b) {
      return params(a).periods == params(b).periods && params(a).alpha == params(b).alpha;
    };
    const auto lines_of = [&](std::size_t j) {
      core::Lines out{};
      for (std::size_t k = 0; k < 5; ++k)
        if (lines[j][k] != nullptr) out[k] = {lines[j][k], bars};
      return out;
    };
    std::array<bool, K> taken{};
    for (std::size_t a = 0; a < K; ++a) {
      if (taken[a] || !eligible(a)) continue;
      std::size_t b = a + 1;
      while (b < K && (taken[b] || !eligible(b) || !same(a, b))) ++b;
      if (b == K) continue;
      taken[a] = taken[b] = true;
      const Params& p = params(a);
      const auto [s, l] = p.periods;
      std::array<core::State, 2> st;
      const std::array<std::size_t, 2> two = {a, b};
      for (std::size_t g = 0; g < 2; ++g) {
        const Lane<double>& lane = *states[two[g]];
        st[g] = {{lane.short_state.sum, lane.short_state.sum_sq, lane.watches[0]},
                 {lane.long_state.sum, lane.long_state.sum_sq, lane.watches[1]},
                 lane.prev_vidya};
      }
      core::run_pair({&st[0], &st[1]}, {taps[a][0] - l, taps[b][0] - l}, bars, s, l, p.multipliers.first,
                     p.multipliers.second, p.alpha, {lines_of(a), lines_of(b)});
      for (std::size_t g = 0; g < 2; ++g) {
        Lane<double>& lane = *states[two[g]];
        lane.short_state = {st[g].short_state.sum, st[g].short_state.sum_sq};
        lane.long_state = {st[g].long_state.sum, st[g].long_state.sum_sq};
        lane.watches = {st[g].short_state.watch, st[g].long_state.watch};
        lane.prev_vidya = st[g].prev_vidya;
        lane.paired = true;
      }
    }
  }
  // Five fused multiply-adds a bar: instructions on the x86-64-v3 level.
  fma_chain::flattened([&] {
    main_lines::choose<1>(lines, lane_step, [&](const auto& selected, auto&& selected_step) {
      lane_walk::watched<Watched, K, Lane>(taps, selected, states, bars, selected_step);
    });
  });
}

// What the two frames share once a lane's Params are known. The lanes start
// at bar l; the seeding writes the first vidya cell (and the short lines'
// cells before bar l). A selected long line, a cell shorter than vidya and
// starting at bar l, is the reference line: as any other it would take a
// spare cell in front, which the frame drops by moving the whole line back
// a cell after the run.
struct Lines {
  static constexpr std::size_t inputs = 1, options = 3, outputs = 5;
  static constexpr std::size_t kLongMean = 2, kLongDev = 4;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<5> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::uint64_t l = p.periods.second;
    frames::Layout<5> out{
        .warm_up = l, .lookback = l, .lengths = core::lengths(p.periods.first, l, length, flags), .seeded = 1};
    for (const std::size_t k : {kLongMean, kLongDev}) {
      if (out.lengths[k] != 0) {
        out.reference = k;
        out.seeded = 0;
        break;
      }
    }
    return out;
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<5>& lines) {
    const core::State s = core::State::init_state(p.periods.first, p.periods.second, in[0], p.alpha,
                                                  {lines[0], lines[1], lines[2], lines[3], lines[4]});
    return {{s.short_state.sum, s.short_state.sum_sq},
            {s.long_state.sum, s.long_state.sum_sq},
            s.prev_vidya,
            p.multipliers.first,
            p.multipliers.second,
            p.alpha,
            core::ratio_bound(p.periods.first, p.periods.second),
            static_cast<double>(p.periods.first),
            static_cast<double>(p.periods.second),
            0.0,
            0.0,
            {s.short_state.watch, s.long_state.watch},
            false};
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    const core::State final{{s.short_state.sum, s.short_state.sum_sq, s.watches[0]},
                            {s.long_state.sum, s.long_state.sum_sq, s.watches[1]},
                            s.prev_vidya};
    return IndicatorState::make(in[0], final, p.periods.first, p.periods.second, p.multipliers.first,
                                p.multipliers.second, p.alpha);
  }

};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::vidya_simd
