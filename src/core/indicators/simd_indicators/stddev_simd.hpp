#pragma once
// The standard-deviation lanes: a lane's two window sums and 1 / period,
// advanced by `stddev::step`, the one-series step, operation for operation
// (the two fused multiply-adds lane by lane), and taken afresh where the
// one-series sums are (window_watch.hpp), so a lane carries exactly the
// doubles of the one-series path from the same seed; the walk the family's
// kernels share.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/four_lanes.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_values.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/simd_indicators/simd_state.hpp"
#include "indicators/stddev.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::stddev_simd {

template <class T>
struct Lane {
  T sum{};
  T sum_sq{};
  T multiplier{};  // 1 / period
  T count{};       // the period as a number
  T still_last{};  // the newest value, and how many of the newest values equal it
  T still_same{};
  auto fields() { return std::tie(sum, sum_sq, multiplier, count, still_last, still_same); }
  window_watch::Watch watch;
};

// A window's length and 1 / length: the driver value of the multi-asset
// forms, one lane's parameters in the multi-option forms.
struct Window {
  std::uint64_t period;
  double multiplier;
};

// The window sums of K lanes side by side (lane j: the j-th state's). The
// asset frames of stddev and bbands seed every asset in one pass through
// `init_state`.
template <std::size_t K>
struct SimdState : simd_state::Gathered<K, stddev::State, SimdState<K>> {
  Lanes<K> sum = Lanes<K>::zero();
  Lanes<K> sum_sq = Lanes<K>::zero();
  static auto fields(auto& r) { return std::tie(r.sum, r.sum_sq); }

  // Lane i over the first `period` values of series i (each holds them),
  // each square rounded before it is added, from +0: the assets' seed,
  // stddev::State::init_rounded. With it the multiplier 1 / period.
  static std::pair<SimdState, double> init_state(simd_state::Series<K> series, std::uint64_t period) {
    const SimdState s = simd_state::seeded<SimdState, K>(series, [&](auto& group_sums, auto group) {
      stddev::seed_rounded(group_sums, period, [&](std::uint64_t j) { return simd_state::value_at(group, j); });
    });
    return {s, 1.0 / static_cast<double>(period)};
  }
};

// Every asset's lane record, lane(state) of its seed: the N windows' sums
// taken in one pass (SimdState::init_state), each with the watch of what its
// sums took in, as init_rounded gives it.
template <std::size_t N, class MakeLane>
auto seed_lanes(const frames::Assets<1, N>& assets, std::uint64_t period, MakeLane&& lane) {
  const auto series = frames::series_of(assets);
  std::array<stddev::State, N> seeds = SimdState<N>::init_state(series, period).first.to_states();
  for (std::size_t i = 0; i < N; ++i) seeds[i].watch = stddev::State::watch_of(series[i].first(period));
  return frames::lanes_of(seeds, lane);
}

inline Lane<double> lane(const stddev::State& s, const Window& w) {
  return {s.sum, s.sum_sq, w.multiplier, static_cast<double>(w.period), 0.0, 0.0, s.watch};
}
template <class R>
stddev::State state(const R& l) {
  return {l.sum, l.sum_sq, l.watch};
}

// The taps of a window lane: w[t + period(j)] enters and w[t] leaves at bar t.
template <std::size_t K, class Period>
lane_walk::TapList<K, 2> window_taps(road_train::LaneInputs<K> inputs, Period&& period) {
  return lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[0].data() + (i == 0 ? period(j) : 0);
  });
}

// How long each lane's series has stood still before the run, from the
// window of `period(j)` values its taps start at (lane records holding
// `still_last` and `still_same`).
template <std::size_t K, class R, class Period>
void still_before(road_train::LaneInputs<K> inputs, road_train::LaneStates<R, K> states, Period&& period) {
  for (std::size_t j = 0; j < K; ++j) {
    const auto s = stddev::Stillness<double>::of({inputs[j][0].data(), static_cast<std::size_t>(period(j))});
    states[j]->still_last = s.last;
    states[j]->still_same = s.same;
  }
}

// One bar of a lane record holding `count`, `still_last` and `still_same`:
// the window step with the stillness of the window after `newest` entered.
template <class R, class T>
[[gnu::always_inline]] inline stddev::Moments<T> moments(R& s, const T& newest, const T& oldest) {
  stddev::Stillness<T> still{s.still_last, s.still_same};
  const auto flat = still.next(newest, s.count);
  s.still_last = still.last;
  s.still_same = still.same;
  return stddev::step(s, newest, oldest, s.multiplier, flat);
}

// What the watched walks need of a window lane (lane_walk::watched): its taps
// are the value entering and the value leaving, its sums are taken afresh
// as its frame seeds them (each square rounded where `Rounded`, else fused),
// and `Out::lines(record, moments)` gives every line of a bar from its
// moments. The refresh serves one lane over double and a pair of lanes of
// one span alike, the span from a lane's own record (`like`).
template <bool Rounded, class Out>
struct Watched {
  static constexpr std::size_t values = 0;  // the sums take in the first tap's values
  template <class R>
  static std::uint64_t span(const R& s) {
    return static_cast<std::uint64_t>(s.count);
  }
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& s, const R&, const At& at, const Like& like) {
    using T = std::remove_cvref_t<decltype(s.sum)>;
    const auto fresh = Rounded ? stddev::rounded_sums_over(at[1] + 1, span(like))
                               : stddev::fused_sums_over(at[1] + 1, span(like));
    s.sum = fresh.sum;
    s.sum_sq = fresh.sum_sq;
    const stddev::Moments<T> m = stddev::variance_of(s.sum, s.sum_sq, s.multiplier);
    return Out::lines(s, stddev::Moments<T>{m.mean, stddev::deviation_of(m.deviation, s.still_same >= s.count)});
  }
};

// Watched, with the window's stillness taken afresh with its sums: a bar
// whose sums are taken afresh is then the refresh alone, reading nothing of
// another bar's, so a lane whose window is summed afresh at every bar runs
// four bars at a time, each lane of a Quad a bar, where a pair of lanes took
// each bar's values through two scalar loads and stepped the count the sums
// then dropped. The count is that of the window's newest values alike, at
// most its span: the one-series count (stillness.hpp) held to the span,
// which answers `same >= count` as it does at every bar after. (Not for
// volatility, whose lines are not written over Quads.)
template <bool Rounded, class Out>
struct WatchedApart : Watched<Rounded, Out> {
  static constexpr bool refresh_is_whole = true;  // the step moves the sums and the count alone
  static constexpr bool over_bars = true;
  // Four lanes at a time with every line (bbands' three): a pair waited on
  // its root and its chains of sums, which four lanes overlap
  // (four_lanes::watched).
  static constexpr std::size_t four_lines = 3;
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& s, const R&, const At& at, const Like& like) {
    using T = std::remove_cvref_t<decltype(s.sum)>;
    const auto first = at[1] + 1;
    const std::uint64_t p = Watched<Rounded, Out>::span(like);
    const auto fresh = Rounded ? stddev::rounded_sums_over(first, p) : stddev::fused_sums_over(first, p);
    const T one = numeric::splat<T>(1.0);
    T same = one;
    T last = first[0];
    for (std::uint64_t k = 1; k < p; ++k) {
      const T x = first[k];
      same = numeric::select(x == last, same + one, one);
      last = x;
    }
    s.sum = fresh.sum;
    s.sum_sq = fresh.sum_sq;
    s.still_last = last;
    s.still_same = same;
    const stddev::Moments<T> m = stddev::variance_of(s.sum, s.sum_sq, s.multiplier);
    return Out::lines(s, stddev::Moments<T>{m.mean, stddev::deviation_of(m.deviation, s.still_same >= s.count)});
  }
};

// The description the lanes walk by: WatchedApart where a Quad is one
// vector; on the baseline level it is two pairs, and four bars at once, or
// the count taken from the window at every bar, cost more than the pairs of
// lanes stepping the count (measured).
#ifdef __AVX__
template <bool Rounded, class Out>
using Walked = WatchedApart<Rounded, Out>;
#else
template <bool Rounded, class Out>
using Walked = Watched<Rounded, Out>;
#endif

// lane_walk::watched, each lane alone where the fused multiply-add is not an
// instruction: there every lane's fma is a library call, and a pair would
// only add shuffles and spills around two of them.
template <class W>
using Stepped = std::conditional_t<fma_chain::kInstruction, W, lane_walk::Each<W>>;
template <class W, std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void walk(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
          std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
  lane_walk::watched<Stepped<W>, K, R>(taps, lines, states, run, step);
}

// A bar's [stddev, sma] from its moments.
struct Lines {
  template <class R, class T>
  static std::array<T, 2> lines(const R&, const stddev::Moments<T>& m) {
    return {m.deviation, m.mean};
  }
};

inline constexpr auto lane_step = [](auto& s, const auto& x) {
  const auto m = stddev_simd::moments(s, x[0], x[1]);
  return line_values<std::remove_cvref_t<decltype(x[0])>>(m.deviation, m.mean);
};

// Lines [stddev, sma] per lane, the sums taken afresh as the frame seeds them.
// Option lanes go through `replays`, their driver's for the call
// (lane_walk::Replays).
template <bool Rounded, std::size_t K, class Period, class Replay = std::nullptr_t>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period, Replay replays = nullptr) {
  still_before<K>(inputs, states, period);
  const auto taps = window_taps<K>(inputs, period);
  const std::size_t run = lane_walk::run_of<K>(outputs);
  main_lines::choose<1>(lane_walk::lines_of<K, 2>(outputs), lane_step, [&](const auto& lines, auto&& selected) {
    if constexpr (std::is_null_pointer_v<Replay>)
      four_lanes::watched<Stepped<Walked<Rounded, Lines>>, K, Lane>(taps, lines, states, run, selected);
    else
      replays->template watched<Stepped<Walked<Rounded, Lines>>, K, Lane>(taps, lines, states, run, selected);
  });
}

// Both batch forms (frames.hpp), every length checked before the period
// (a NaN one refused, never counted as 0). The assets' seeds add rounded
// squares (`Rounded`), where the one-series seed, which the option sets keep,
// fuses them.
template <bool Rounded>
struct Frame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 2;  // stddev, sma
  using LaneState = Lane<double>;
  using IndicatorState = stddev::IndicatorState;
  using Settings = Window;
  using Params = Window;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return period_checks::min_length(set[0], 1); }
  static types::Result<void> check(const std::array<double, 1>& set) { return period_checks::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, 1.0 / static_cast<double>(p)};
  }
  // The window of `period` values is both the warm-up and every run's lookback.
  static frames::Layout<2> layout(const Window& w, std::size_t length, indicator_types::OptionalOutputs flags) {
    return {.warm_up = w.period,
            .lookback = w.period,
            .lengths = {length - w.period, indicator_types::selected(flags, 0) ? length - w.period : 0}};
  }
  static LaneState seed(const Window& w, const indicator_types::Inputs<1>& in, const frames::Lines<2>&) {
    const auto window = in[0].first(w.period);
    return lane(Rounded ? stddev::State::init_rounded(window) : stddev::State::init_state(window), w);
  }
  static IndicatorState state(const Window& w, const indicator_types::Inputs<1>& in, LaneState&& final) {
    return IndicatorState::make(in[0], w.period, stddev_simd::state(final), w.multiplier);
  }
  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states, Period&& period) {
    stddev_simd::run<Rounded, K>(in, out, states, period);
  }
  // The option sets' driver: the pairs of one call, which read one series,
  // take the decisions of the pair before where they are its own.
  struct OptionDriver {
    static constexpr bool by_pairs = true;
    mutable lane_walk::Replays<2> replays;
    template <std::size_t K, class S, class P>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                  road_train::LaneParams<P, K> params) const {
      stddev_simd::run<Rounded, K>(in, out, states, [&](std::size_t j) { return params[j]->period; }, &replays);
    }
  };
  static frames::GroupDriver<Frame> driver(const Window& w, indicator_types::OptionalOutputs) { return {{w.period}}; }
  static OptionDriver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::stddev_simd
