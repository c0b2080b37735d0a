#pragma once
// Lane kernel and frame pieces of the detrended price oscillator. A lane's
// record is its running window sum and 1 / period; its window opens `period`
// values before the run, so the leaving value and the lagged value
// (`dpo_period` back, never more than `period`) are both inside it. Every
// lane performs the one-series step and takes its sum afresh where the
// one-series sum is (window_watch.hpp), so its values and final sum are
// those of the one-series calculation bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/dpo.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/simd_indicators/sma_simd.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::dpo_simd {

// One period's constants, computed once per call.
struct Params {
  std::uint64_t period;
  std::uint64_t dpo_period;
  double multiplier;  // 1.0 / period

  static Params of(std::uint64_t period) { return {period, dpo::lag(period), 1.0 / static_cast<double>(period)}; }
};

template <class T>
struct Lane {
  T sum{};  // the running window sum
  T multiplier{};
  auto fields() { return std::tie(sum, multiplier); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// A bar's lines from its mean: the lagged value (the third tap) less it, and
// the mean.
struct Detrended {
  template <class R, class At, class T>
  static std::array<T, 2> of(const R&, const At& at, const T& mean) {
    return {at[2][0] - mean, mean};
  }
};

inline constexpr auto lane_step = [](auto& s, const auto& x) {
  auto average = x[0];
  const auto d = dpo::step(s.sum, x[0], x[1], x[2], s.multiplier, average);
  return std::array{d, average};
};

// The lanes' walk of the sum. A lane whose window of three or fewer values
// is summed afresh at every bar runs alone through the one-series loop,
// which sums four such bars to an operation, where the lanes' walk took them
// a lane and a bar at a time and cost more than the one-series calls.
struct Watched : sma_simd::WatchedSum<Detrended> {
  template <std::size_t Lines>
  static void alone(Lane<double>& s, const std::array<const double*, 3>& at, const std::array<double*, Lines>& lines,
                    std::size_t run) {
    const std::span<double> average = Lines > 1 && lines[Lines - 1] != nullptr
                                          ? std::span<double>(lines[Lines - 1], run)
                                          : std::span<double>();
    s.sum = dpo::advance(s.sum, at[1], s.period, dpo::lag(s.period), s.multiplier, {lines[0], run}, average,
                         s.watch);
  }
};

// Lines [dpo, sma] per lane; `params(j)` is lane j's Params. Option lanes
// go through `replays`, their driver's for the call (lane_walk::Replays).
template <std::size_t K, class ParamsOf, class Replay = std::nullptr_t>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, ParamsOf&& params, Replay replays = nullptr) {
  const auto taps = lane_walk::taps_of<K, 3>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    const Params& p = params(j);
    const std::size_t at[3] = {p.period, 0, p.period - p.dpo_period};  // entering, leaving, lagged
    return in[0].data() + at[i];
  });
  const auto lines = lane_walk::lines_of<K, 2>(outputs);
  const std::size_t run = lane_walk::run_of<K>(outputs);
  if constexpr (std::is_null_pointer_v<Replay>)
    main_lines::watched<1, Watched, K, Lane>(taps, lines, states, run, lane_step);
  else
    main_lines::choose<1>(lines, lane_step, [&](const auto& selected, auto&& step) {
      replays->template watched<Watched, K, Lane>(taps, selected, states, run, step);
    });
}

// Both batch forms (frames.hpp). Over assets the lengths are checked before
// the period, over option sets in the standard order.
struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;
  using LaneState = Lane<double>;
  using IndicatorState = dpo::IndicatorState;
  using Params = dpo_simd::Params;
  using Settings = dpo_simd::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const auto period = period_checks::assets_then_period(assets, options[0], 1);
    if (!period) return types::fail(period.error());
    return Params::of(*period);
  }
  static std::uint64_t min_length(const std::array<double, 1>& set) { return period_checks::min_length(set[0], 1); }
  static types::Result<void> check(const std::array<double, 1>& set) { return period_checks::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) { return Params::of(common::to_count(set[0])); }

  static frames::Layout<2> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t cells = length - p.period;
    return {.warm_up = p.period,
            .lookback = p.period,
            .lengths = {cells, indicator_types::selected(flags, 0) ? cells : 0}};
  }

  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    return {sma::seed_sum(in[0], p.period), p.multiplier, p.period, sma::seeded_watch(in[0].first(p.period))};
  }

  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(in[0], p.period, p.dpo_period, s.sum, p.multiplier, s.watch);
  }

  template <std::size_t K, class ParamsOf>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, ParamsOf&& params) {
    dpo_simd::run<K>(in, out, states, params);
  }
  using Driver = frames::ParamsDriver<Frame, Params>;
  // The option sets' driver: the pairs of one call, which read one series,
  // take the decisions of the pair before where they are its own.
  struct OptionDriver {
    static constexpr bool by_pairs = true;
    mutable lane_walk::Replays<3> replays;
    template <std::size_t K, class S, class Q>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                  road_train::LaneParams<Q, K> params) const {
      dpo_simd::run<K>(in, out, states, [&](std::size_t j) -> const Params& { return *params[j]; }, &replays);
    }
  };
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s}; }
  static OptionDriver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::dpo_simd
