#pragma once
// The standard-deviation lanes: a lane's two window sums and 1 / period,
// advanced by `stddev::step`, the one-series step, operation for operation
// (the two fused multiply-adds lane by lane), so a lane carries exactly the
// doubles of the one-series path from the same seed; the walk the
// family's kernels share.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common.hpp"
#include "numeric/fma_target.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/lane_values.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/main_lines.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/simd_indicators/simd_state.hpp"
#include "indicators/stddev.hpp"
#include "indicators/window_refresh.hpp"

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

// Every asset's lane record, lane(sums) of its seed, the N seeds taken in
// one pass (SimdState::init_state).
template <std::size_t N, class MakeLane>
auto seed_lanes(const frames::Assets<1, N>& assets, std::uint64_t period, MakeLane&& lane) {
  return frames::lanes_of(SimdState<N>::init_state(frames::series_of(assets), period).first.to_states(), lane);
}

inline Lane<double> lane(const stddev::State& s, const Window& w) {
  return {s.sum, s.sum_sq, w.multiplier, static_cast<double>(w.period), 0.0, 0.0};
}
inline stddev::State state(const Lane<double>& l) { return {l.sum, l.sum_sq}; }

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
// It tests nothing: the frame looks for the bars where a large value leaves
// before the run (lane_refresh.hpp).
template <class R, class T>
[[gnu::always_inline]] inline stddev::Moments<T> moments(R& s, const T& newest, const T& oldest) {
  stddev::Stillness<T> still{s.still_last, s.still_same};
  const auto flat = still.next(newest, s.count);
  s.still_last = still.last;
  s.still_same = still.same;
  return stddev::step(s, newest, oldest, s.multiplier, flat);
}

// The first bar in [from, to) where the value leaving a window lane of
// `count` values over w may be large beside it (lane_refresh.hpp), else to.
template <class R>
std::size_t suspect(const R& s, std::span<const double> w, std::size_t from, std::size_t to) {
  const auto p = static_cast<std::size_t>(s.count);
  return from + window_refresh::next_suspect(w.data() + from + p, p, to - from);
}

// Whether a window lane of `count` values takes its sums afresh at bar t
// (lane_refresh.hpp), w[t] leaving it.
template <class R>
bool leaves(const R& s, std::span<const double> w, std::size_t t) {
  const auto p = static_cast<std::size_t>(s.count);
  return window_refresh::suspect(w[t], w[t + p]) && window_refresh::leaves(w[t], w.subspan(t + 1, p));
}

// Bar t of a window lane over w, its sums taken afresh by `fresh` where the
// one-series step takes them: the stillness and the moments of the bar. The
// stillness is counted from the window before the bar, as a run counts it
// before its first bar (still_before): at the first bar of a lane's first
// run the record holds the seed's, not the window's.
template <class R, class Fresh>
stddev::Moments<double> refresh(R& s, std::span<const double> w, std::size_t t, Fresh&& fresh) {
  auto still = stddev::Stillness<double>::of(w.subspan(t, static_cast<std::size_t>(s.count)));
  const bool flat = still.next(w[t + static_cast<std::size_t>(s.count)], s.count);
  s.still_last = still.last;
  s.still_same = still.same;
  stddev::State sums{s.sum, s.sum_sq};
  const stddev::Moments<double> m = stddev::step_or_refresh(sums, w.data() + t + static_cast<std::size_t>(s.count),
                                                            w.data() + t, static_cast<std::uint64_t>(s.count),
                                                            s.multiplier, flat, fresh);
  s.sum = sums.sum;
  s.sum_sq = sums.sum_sq;
  return m;
}

// lane_walk::walk where the processor has a fused multiply-add instruction
// (on the baseline level the walk is compiled a second time for it, see
// fma_target.hpp), else walk_each: there every lane's fma is a library call,
// and a pair would only add shuffles and spills around two of them.
template <std::size_t K, template <class> class R, std::size_t Taps, std::size_t Lines, class Step>
void walk(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
          std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
#ifdef __FMA__
  lane_walk::walk<K, R>(taps, lines, states, run, step);
#else
  auto pairs = [&] { lane_walk::walk<K, R>(taps, lines, states, run, step); };
  if (fma_target::processor_has_fma()) fma_target::native(pairs);
  else lane_walk::walk_each<K, R>(taps, lines, states, run, step);
#endif
}

// Lines [stddev, sma] per lane.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  still_before<K>(inputs, states, period);
  const auto taps = window_taps<K>(inputs, period);
  const std::size_t run = lane_walk::run_of<K>(outputs);
  const auto step = [](auto& s, const auto& x) {
    const auto m = stddev_simd::moments(s, x[0], x[1]);
    return line_values<std::remove_cvref_t<decltype(x[0])>>(m.deviation, m.mean);
  };
  main_lines::choose<1>(lane_walk::lines_of<K, 2>(outputs), step, [&](const auto& lines, auto&& selected) {
    walk<K, Lane>(taps, lines, states, run, selected);
  });
}

// A driver of whole lane groups around one that goes by pairs: each group
// is handed to `inner` a pair at a time, each pair walked as it would be
// alone, so no bit changes. The look before a run (lane_refresh::Driver)
// then takes the series a group of option sets shares once for the group,
// where handed pairs it would take it once a pair.
template <class Inner>
struct Groups {
  Inner inner;
  template <std::size_t K, class S, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                road_train::LaneParams<P, K> params) const {
    if constexpr (K <= 2) {
      inner.template next_run<K>(in, out, states, params);
    } else {
      static_assert(K % 2 == 0, "a lane group wider than a pair is a power of two");
      for (std::size_t j = 0; j < K; j += 2)
        inner.template next_run<2>(road_train::LaneInputs<2>(in.data() + j, 2),
                                   road_train::LaneOutputs<2>(out.data() + j, 2),
                                   road_train::LaneStates<S, 2>(states.data() + j, 2),
                                   road_train::LaneParams<P, 2>(params.data() + j, 2));
    }
  }
};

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
    stddev_simd::run<K>(in, out, states, period);
  }
  static constexpr bool calm_inputs = true;
  static std::size_t suspect(const LaneState& s, road_train::InList in, std::size_t from, std::size_t to) {
    return stddev_simd::suspect(s, in[0], from, to);
  }
  static bool leaves(const LaneState& s, road_train::InList in, std::size_t t) {
    return stddev_simd::leaves(s, in[0], t);
  }
  static void refresh(LaneState& s, road_train::InList in, road_train::OutList out, std::size_t t) {
    const stddev::Moments<double> m = stddev_simd::refresh(s, in[0], t, [](std::span<const double> w) {
      return Rounded ? stddev::State::init_rounded(w) : stddev::State::init_state(w);
    });
    lane_refresh::write(out, t, m.deviation, m.mean);
  }
  static frames::PeriodDriver<Frame> driver(const Window& w, indicator_types::OptionalOutputs) { return {w.period}; }
  static Groups<frames::PeriodDriver<Frame>> driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::stddev_simd
