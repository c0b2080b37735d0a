#pragma once
// The CMO lanes: a lane's two sums, the kernel and the frame of both batch
// forms. A lane's window opens period + 1 values before its first cell, so
// the change leaving the sums is recomputed from the window instead of being
// kept per lane. Every lane performs the one-series operations in their
// order, and takes its sums afresh where the one-series sums are
// (window_watch.hpp, change_watch.hpp), so its values and sums are those of
// the one-series calculation bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/change_watch.hpp"
#include "indicators/cmo.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/simd_indicators/simd_state.hpp"
#include "indicators/stillness.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::cmo_simd {

template <class T>
struct Lane {
  T up_sum{};
  T down_sum{};
  stillness::Changes<T> still{};  // the still-window count of the changes
  auto fields() { return std::tie(up_sum, down_sum, still.same, still.values); }
  window_watch::Watch watch;
};

// What the watched walk needs of a lane (lane_walk::watched): its taps are
// the two ends of the entering change, then those of the leaving one; the
// sums are taken afresh from the window's period + 1 values as the seed
// takes them, and the bar's value formed from them with the still count
// before the bar, itself taken from the window: the changes alike 0 before
// the entering one, at most `period` (the count the steps carry, held to
// the window, answers every bar after alike). A bar whose sums are taken
// afresh then reads nothing of another bar's, so a lane summed afresh at
// every bar runs four bars at a time, each lane of a Quad a bar.
struct Watched {
  static constexpr std::array<std::size_t, 2> reads{0, 1};  // the taps magnitude reads
  // Where a Quad is one vector; on the baseline level it is two pairs, and
  // four bars at once, or the count taken from the window at every bar,
  // cost more than the pairs of lanes stepping the count (measured).
#ifdef __AVX__
  static constexpr bool refresh_is_whole = true;  // the step moves the sums and the count alone
  static constexpr bool over_bars = true;
#endif
  template <class T>
  static T magnitude(const std::array<const double*, 4>& at, std::ptrdiff_t t) {
    if constexpr (std::is_same_v<T, double>) return change_watch::skipping(at[0][t], at[1][t]);
    else return change_watch::skipping(T::load(at[0] + t), T::load(at[1] + t));
  }
  static std::uint64_t span(const Lane<double>& s) { return static_cast<std::uint64_t>(s.still.values) - 1; }
  // Over one lane (double, pointer taps) or a pair of lanes alike `like`.
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& after, const R& before, const At& at, const Like& like) {
    const std::uint64_t p = span(like);
    const auto w = at[0] - static_cast<std::ptrdiff_t>(p);
    const auto f = cmo::sums_of(w, p);
    after.up_sum = f.up_sum;
    after.down_sum = f.down_sum;
#ifdef __AVX__
    using T = std::remove_cvref_t<decltype(after.up_sum)>;
    const T one = numeric::splat<T>(1.0), zero = numeric::splat<T>(0.0);
    T same = one;
    for (std::uint64_t k = 1; k < p; ++k) {
      const auto i = static_cast<std::ptrdiff_t>(k);
      same = numeric::select(w[i] - w[i - 1] == zero, same + one, one);
    }
    after.still = {same, before.still.values};
#else
    after.still = before.still;
#endif
    return std::array{cmo::fresh_value(after.up_sum, after.down_sum, at[0][0] - at[1][0], after.still)};
  }
};

// A lane from its seeded sums over w[0 .. period]; its still count starts
// over the seed's window of period + 1 values, its watch is the window's.
inline Lane<double> lane(const cmo::State& s, std::uint64_t period, const double* w) {
  return {s.up_sum, s.down_sum, {1.0, static_cast<double>(period) + 1.0}, cmo::seeded_watch(w, period)};
}

// The sums of K lanes side by side (lane l: the l-th state's). The asset
// frame seeds every asset in one pass through `init_state`.
template <std::size_t K>
struct SimdState : simd_state::Gathered<K, cmo::State, SimdState<K>> {
  Lanes<K> up_sum = Lanes<K>::zero();
  Lanes<K> down_sum = Lanes<K>::zero();
  static auto fields(auto& r) { return std::tie(r.up_sum, r.down_sum); }

  // Lane l over the changes of values 0 .. period of series l (each holds
  // them), added in order from +0 as cmo::State::init_state adds them.
  static SimdState init_state(simd_state::Series<K> series, std::uint64_t period) {
    return simd_state::seeded<SimdState, K>(series, [&](auto& s, auto group) {
      cmo::seed_changes(s, period, [&](std::uint64_t i) { return simd_state::value_at(group, i); });
    });
  }
};

inline constexpr auto lane_step = [](auto& s, const auto& x) {
  return std::array{cmo::step(s.up_sum, s.down_sum, x[0] - x[1], x[2] - x[3], s.still)};
};

// One run of K lanes. Cell k of lane j: the change ending at window value
// period(j) + 1 + k enters, the one ending at value k + 1 leaves.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  // Lanes whose windows all slide, each through the one-series loop: four
  // of its bars cost less than four bars of a pair of lanes, whose step
  // takes the bars one at a time (and whose decisions read each lane's
  // changes again after the loop).
  bool sliding = true;
  for (std::size_t j = 0; j < K; ++j) sliding = sliding && period(j) > window_watch::kShort;
  if (sliding) {
    for (std::size_t j = 0; j < K; ++j) {
      Lane<double>& lane = *states[j];
      const cmo::State after =
          cmo::advance({lane.up_sum, lane.down_sum, lane.watch}, inputs[j][0].data(), period(j), outputs[j][0]);
      lane.up_sum = after.up_sum;
      lane.down_sum = after.down_sum;
      lane.watch = after.watch;
    }
    return;
  }
  const auto taps = lane_walk::taps_of<K, 4>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    constexpr std::size_t end[4] = {1, 0, 1, 0};  // the two ends of the entering change, then the leaving one
    return in[0].data() + end[i] + (i < 2 ? period(j) : 0);
  });
  // The still-window count, from each lane's window before the run.
  for (std::size_t j = 0; j < K; ++j)
    states[j]->still = stillness::Changes<double>::of(inputs[j][0].data(), period(j));
  lane_walk::watched<Watched, K, Lane>(
      taps, lane_walk::lines_of<K, 1>(outputs), states, lane_walk::run_of<K>(outputs), lane_step);
}

// Both batch forms (frames.hpp): the lengths first, then the period, over
// assets and option sets alike. The lanes run one value ahead of the common
// clock: a lane joins at its bar `period` and its first cell is bar period + 1.
struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = cmo::IndicatorState;
  using Settings = std::uint64_t;  // the period count
  using Params = Settings;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return period_checks::min_length(set[0], 2); }
  static types::Result<void> check(const std::array<double, 1>& set) { return period_checks::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  static frames::Layout<1> layout(std::uint64_t period, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = period, .lookback = period + 1, .lengths = {length - period - 1}};
  }

  static LaneState seed(std::uint64_t period, const indicator_types::Inputs<1>& in, const frames::Lines<1>&) {
    return lane(cmo::State::init_state(in[0], period), period, in[0].data());
  }

  static IndicatorState state(std::uint64_t period, const indicator_types::Inputs<1>& in, LaneState&& sums) {
    return IndicatorState::make(in[0], period, {sums.up_sum, sums.down_sum, sums.watch});
  }

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&& period) {
    cmo_simd::run<K>(in, out, states, period);
  }
  static frames::PeriodDriver<Frame> driver(std::uint64_t period, indicator_types::OptionalOutputs) { return {period}; }
  static frames::WholePeriodDriver<Frame> driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::cmo_simd
