#pragma once
// The WMA lanes: a lane's running sums and its period's multipliers, moved by
// the value entering and the value `period` bars before it with the
// one-series step, so every lane's values are bit for bit those of the
// one-series calculation. The kernel tests nothing: the frame looks at a
// lane's window after each stretch for a value leaving it large beside the
// newest, and such a lane takes its sums afresh where the one-series path
// does (lane_look.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/simd_indicators/simd_state.hpp"
#include "indicators/window_refresh.hpp"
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

inline Lane<double> lane(const wma::State& s, const wma::Multipliers& m) {
  return {s.sum, s.weighted_sum, std::get<0>(m), std::get<1>(m), std::get<2>(m)};
}
inline wma::State state(const Lane<double>& l) { return {l.sum, l.weighted_sum}; }

// Output lines [wma, sma] per lane; lane j's input windows hold period(j)
// values before its run.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[0].data() + (i == 0 ? period(j) : 0);  // entering, leaving
  });
  main_lines::walk<1, K, Lane>(taps, lane_walk::lines_of<K, 2>(outputs), states, lane_walk::run_of<K>(outputs),
                               [](auto& s, const auto& x) {
                                 const auto average = wma::cycle_wma(s, x[0], x[1], s.divisor, s.weight);
                                 return std::array{average, s.inv * s.sum};
                               });
}

// What the shared frames use (period_window_frames.hpp).
struct Frames {
  static constexpr std::size_t outputs = 2;
  template <class T>
  using Lane = wma_simd::Lane<T>;
  using IndicatorState = indicators::wma::IndicatorState;
  static Lane<double> seed(const indicator_types::Inputs<1>& in, std::uint64_t p) {
    return wma_simd::lane(wma::State::init_state(in[0].first(p)), wma::multipliers(p));
  }
  static IndicatorState state(const indicator_types::Inputs<1>& in, std::uint64_t p, Lane<double>&& s) {
    return IndicatorState::make(in[0], wma::multipliers(p), wma_simd::state(s), p);
  }
  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&& period) {
    wma_simd::run<K>(in, out, states, period);
  }
  // Bar t leaves the window with in[0][t] (lane_refresh.hpp); the weight is
  // the period. Every value `suspect` tests is an input, and the frame asks
  // it where the inputs are not calm: it scans without that test.
  static constexpr bool calm_inputs = true;
  static std::size_t suspect(const Lane<double>& s, road_train::InList in, std::size_t from, std::size_t to) {
    const auto p = static_cast<std::size_t>(s.weight);
    const double* x = in[0].data() + from;
    return from + window_refresh::next_suspect(x, x + p, to - from);
  }
  static bool leaves(const Lane<double>& s, road_train::InList in, std::size_t t) {
    const auto p = static_cast<std::size_t>(s.weight);
    const std::span<const double> w = in[0];
    return window_refresh::suspect(w[t], w[t + p]) && window_refresh::leaves(w[t], w.subspan(t + 1, p));
  }
  static void refresh(Lane<double>& s, road_train::InList in, road_train::OutList out, std::size_t t) {
    const auto p = static_cast<std::uint64_t>(s.weight);
    const double* oldest = in[0].data() + t;
    const wma::Moved m = wma::sums_or_refresh(wma_simd::state(s), oldest + p, oldest, p, s.weight);
    s.sum = m.sums.sum;
    s.weighted_sum = m.sums.weighted_sum;
    lane_refresh::write(out, t, m.weighted / s.divisor, s.inv * s.sum);
  }
};

}  // namespace orvik::indicators::simd_indicators::wma_simd
