#pragma once
// The WMA lanes: a lane's running sums and its period's multipliers, moved by
// the value entering and the value `period` bars before it with the
// one-series step, so every lane's values are bit for bit those of the
// one-series calculation, and takes its sums afresh where the one-series
// path does (window_watch.hpp, lane_walk::watched).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <span>
#include <tuple>
#include <type_traits>

#include "indicators/simd_indicators/four_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/simd_indicators/simd_state.hpp"
#include "indicators/window_watch.hpp"
#include "indicators/wma.hpp"

namespace orvik::indicators::simd_indicators::wma_simd {

template <class T>
struct Lane {
  T sum{};
  T weighted_sum{};
  T inv{};      // 1 / p, for the simple mean
  T divisor{};  // the weight sum
  T weight{};   // p, the newest value's weight
  auto fields() { return std::tie(sum, weighted_sum, inv, divisor, weight); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// The sums of K windows side by side (lane k: the k-th window's). The
// 16-asset frame, and the frames of fewer assets with their own lane count,
// seed every asset in one pass through `init_state`.
template <std::size_t K>
struct SimdState : simd_state::Gathered<K, wma::State, SimdState<K>> {
  Lanes<K> sum = Lanes<K>::zero();
  Lanes<K> weighted_sum = Lanes<K>::zero();
  static auto fields(auto& r) { return std::tie(r.sum, r.weighted_sum); }

  // Lane i over the first n values of series i (each holds n), with
  // wma::State::init_state's additions and weights.
  static SimdState init_state(simd_state::Series<K> series, std::uint64_t n) {
    return simd_state::seeded<SimdState, K>(series, [&](auto& s, auto group) {
      wma::seed_sums(s, n, [&](std::uint64_t j) { return simd_state::value_at(group, j); });
    });
  }
};

inline Lane<double> lane(const wma::State& s, const wma::Multipliers& m, std::uint64_t period) {
  return {s.sum, s.weighted_sum, std::get<0>(m), std::get<1>(m), std::get<2>(m), period, s.watch};
}
inline wma::State state(const Lane<double>& l) { return {l.sum, l.weighted_sum, l.watch}; }

// What the watched walk needs of a lane (lane_walk::watched): its taps are the
// value entering and the value leaving; both sums take in the entering one.
// The refresh serves one lane over double and a pair of lanes of one period,
// the period from a lane's own record (`like`: a pair's record keeps none).
struct Watched {
  static constexpr std::size_t values = 0;  // the sums take in the first tap's values
  // A step moves the two sums alone, which a refresh sets again, and a
  // refresh reads no other bar: a lane whose window is summed afresh at every
  // bar (p <= 3) takes four bars to a vector, where it took each bar's slide
  // and then its refresh, a pair at a time.
  static constexpr bool refresh_is_whole = true;
  static constexpr bool over_bars = true;
  // Four lanes at a time with the simple mean's line too: a pair waited on
  // its chains of sums and its division, which four lanes overlap
  // (four_lanes::watched).
  static constexpr std::size_t four_lines = 2;
  static std::uint64_t span(const Lane<double>& s) { return s.period; }
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& s, const R&, const At& at, const Like& like) {
    using T = std::remove_cvref_t<decltype(s.sum)>;
    const wma::Sums<T> f = wma::sums_over(at[1] + 1, like.period);
    s.sum = f.sum;
    s.weighted_sum = f.weighted_sum;
    return std::array<T, 2>{s.weighted_sum / s.divisor, s.inv * s.sum};
  }
};

inline constexpr auto lane_step = [](auto& s, const auto& x) {
  const auto average = wma::cycle_wma(s, x[0], x[1], s.divisor, s.weight);
  return std::array{average, s.inv * s.sum};
};

// Output lines [wma, sma] per lane; lane j's input windows hold period(j)
// values before its run.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[0].data() + (i == 0 ? period(j) : 0);  // entering, leaving
  });
  const std::size_t run = lane_walk::run_of<K>(outputs);
  main_lines::choose<1>(
      lane_walk::lines_of<K, 2>(outputs), lane_step,
      [&](const auto& lines, auto&& step) { four_lanes::watched<Watched, K, Lane>(taps, lines, states, run, step); });
}

// What the shared frames use (period_window_frames.hpp).
struct Frames {
  static constexpr std::size_t outputs = 2;
  template <class T>
  using Lane = wma_simd::Lane<T>;
  using IndicatorState = indicators::wma::IndicatorState;
  static Lane<double> seed(const indicator_types::Inputs<1>& in, std::uint64_t p) {
    return wma_simd::lane(wma::State::init_state(in[0].first(p)), wma::multipliers(p), p);
  }
  static IndicatorState state(const indicator_types::Inputs<1>& in, std::uint64_t p, Lane<double>&& s) {
    return IndicatorState::make(in[0], wma::multipliers(p), wma_simd::state(s), p);
  }
  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&& period) {
    wma_simd::run<K>(in, out, states, period);
  }
};

}  // namespace orvik::indicators::simd_indicators::wma_simd
