#pragma once
// Lanes of the regression family (linreg, tsf, fosc): a lane's running sums
// (and fosc's carried forecast) with its window length as doubles. A lane
// takes the one-series window step with the lanes' rounding (four fused
// multiply-adds where the one-series step rounds each product, see
// linreg::mul_add), so a lane's values may differ from the one-series values
// in the last bits, but never depend on the group size or on the other lanes.
// A lane watches the values entering its window as the one-series path does
// and takes its sums afresh at the same bars, with the one-series seed
// (window_watch.hpp, lane_walk::watched).
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "indicators/fosc.hpp"
#include "indicators/linreg.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/fma_chain.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::linreg_simd {

// The sums of one window, as linreg::State.
template <class T>
struct Sums {
  T sum_x{};
  T sum_y{};
  T sum_xy{};
  T per{};
  auto fields() { return std::tie(sum_x, sum_y, sum_xy, per); }
};

// linreg and tsf: the sums, w = p and w1 = p + 1; the period and the sums'
// watch, outside the fields: each lane's decision is its own.
template <class T>
struct Lane : Sums<T> {
  T w{};
  T w1{};
  auto fields() { return std::tuple_cat(Sums<T>::fields(), std::tie(w, w1)); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// fosc: the sums and the forecast carried to the next bar, as fosc::State.
template <class T>
struct FoscLane {
  Sums<T> linreg_state;
  T tsf{};
  T w{};
  T w1{};
  auto fields() { return std::tuple_cat(linreg_state.fields(), std::tie(tsf, w, w1)); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

// The lane record of a description L (its RunningState's fields).
template <class State>
struct RecordOf {
  template <class T>
  using type = Lane<T>;
};
template <>
struct RecordOf<fosc::State> {
  template <class T>
  using type = FoscLane<T>;
};
template <class L, class T>
using LaneOf = typename RecordOf<typename L::RunningState>::template type<T>;

inline Lane<double> lane(const linreg::State& s, std::uint64_t p) {
  return {{s.sum_x, s.sum_y, s.sum_xy, s.per}, static_cast<double>(p), static_cast<double>(p + 1), p, s.watch};
}
inline FoscLane<double> lane(const fosc::State& s, std::uint64_t p) {
  const linreg::State& r = s.linreg_state;
  return {{r.sum_x, r.sum_y, r.sum_xy, r.per}, s.tsf, static_cast<double>(p), static_cast<double>(p + 1), p, r.watch};
}
inline linreg::State state(const Lane<double>& l) { return {l.sum_x, l.sum_y, l.sum_xy, l.per, l.watch}; }
inline fosc::State state(const FoscLane<double>& l) {
  const Sums<double>& r = l.linreg_state;
  return {{r.sum_x, r.sum_y, r.sum_xy, r.per, l.watch}, l.tsf};
}

template <class L>
inline constexpr auto lane_step = [](auto& s, const auto& x) {
  return L::template bar<true>(s, x[0], x[1], s.w, s.w1);
};

// What the watched walk needs of a lane of L (lane_walk::watched): its taps
// are the value entering and the value leaving; after a bar its sums are
// taken afresh from the p − 1 values after the one that left, by the
// one-series seed, and the bar's lines are the lane's step from the record
// before it.
template <class L>
struct Watched {
  static constexpr std::size_t values = 0;  // the windows take in tap 0's values
  // linreg and tsf: a step moves the two sums alone, and a short window's
  // refresh reads nothing of the bar before, so such a lane's bars run four
  // at a time. Not fosc, whose bar reads the forecast of the bar before.
  static constexpr bool refresh_is_whole = !requires(LaneOf<L, double> s) { s.tsf; };
#ifdef __AVX__
  static constexpr bool over_bars = refresh_is_whole;
#else
  // Without AVX a Quad is two pairs, and the walk's splat of the record
  // into one, compiled here for the FMA instructions too, stays a call
  // (it cannot be inlined across the two targets): such lanes run alone
  // through the one-series walk (alone), as fosc's do.
  static constexpr bool over_bars = false;
#endif
  template <class R>
  static std::uint64_t span(const R& s) {
    return linreg::span(s.period);
  }
  // Over one lane (double, pointer taps), a pair of lanes alike `like` or
  // four bars of one lane. A short window's sums before the bar are those
  // taken afresh after the bar before it (so at every bar, from the seed on,
  // until a NaN stops it, after which no bar is refreshed), and are taken
  // here again from the window, as that refresh took them: so a bar needs
  // no record of the bar before.
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& after, const R& before, const At& at, const Like& like) {
    R bar = before;
    if constexpr (over_bars)
      if (span(like) <= window_watch::kShort) linreg::take_afresh(bar, at[1] - 1, like.period);
    const auto v = L::template bar<true>(bar, at[0][0], at[1][0], bar.w, bar.w1);
    linreg::take_afresh(after, at[1], like.period);
    return v;
  }
  // A lane whose window is summed afresh at every bar. Of one value (period
  // 1), whose window holds none between bars, it has no span to run four
  // bars at a time by; nor has fosc, whose bar reads the forecast before
  // it: such a lane runs through the one-series walk with the lanes'
  // rounding, two bars to a pair of lanes and two cells to a store (fosc's
  // two divisions a bar paired so), where the walk took its bars one at a
  // time (fosc's in pairs of lanes, one bar at a time). The others run four
  // bars at a time, as the walk runs them.
  template <class R>
  static void alone(R& s, const std::array<const double*, 2>& at, const std::array<double*, L::outputs>& lines,
                    std::size_t run) {
    if constexpr (over_bars)
      if (s.period != 1) {
        auto step = lane_step<L>;
        lane_walk::detail::each_lane<Watched>(at, lines, &s, run, step);
        return;
      }
    using S = typename L::RunningState;
    const double* const newest = at[0];
    const double* const oldest = at[1];
    const double w = s.w, w1 = s.w1;
    const std::array<double*, L::outputs> dst = lines;
    const auto bar = [=](S& q, std::size_t i) __attribute__((always_inline)) {
      const std::array<double, L::outputs> v = L::template bar<true>(q, newest[i], oldest[i], w, w1);
#pragma GCC unroll 8
      for (std::size_t k = 0; k < L::outputs; ++k)
        if (dst[k] != nullptr) dst[k][i] = v[k];
    };
    const S r = linreg::watched<L, true>(
        state(s), newest, oldest, s.period, run,
        [=](S q, std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) {
            bar(q, i);
            window_watch::apart(linreg::sums_of(q).sum_y, linreg::sums_of(q).sum_xy);
          }
          return q;
        },
        bar,
        [=](std::size_t i, const std::array<numeric::Lanes<2>, L::outputs>& v) {
#pragma GCC unroll 8
          for (std::size_t k = 0; k < L::outputs; ++k)
            if (dst[k] != nullptr) v[k].store(dst[k] + i);
        });
    s = lane(r, s.period);
  }
};

// One run of a group. Lane j's input window starts period(j) values before
// its first bar: bar t reads position p + t and lets position t + 1 leave
// (position 0 left before). An unselected line's cells are empty.
template <class L, std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<LaneOf<L, double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[0].data() + (i == 0 ? period(j) : 1);  // entering, leaving
  });
  const auto lines = lane_walk::lines_of<K, L::outputs>(outputs);
  // Four or five fused multiply-adds a bar: compiled for the processor's
  // instruction where the build level has none.
  fma_chain::flattened([&] {
    lane_walk::watched<Watched<L>, K, RecordOf<typename L::RunningState>::template type>(
        taps, lines, states, lane_walk::run_of<K>(outputs), lane_step<L>);
  });
}

// Which lines a call writes: the main line, and each optional line its flag selects.
template <class L>
std::array<bool, L::outputs> wanted(indicator_types::OptionalOutputs flags) {
  std::array<bool, L::outputs> want{};
  want[0] = true;
  for (std::size_t k = 1; k < L::outputs; ++k) want[k] = indicator_types::selected(flags, k - 1);
  return want;
}

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::linreg_simd

namespace orvik::indicators::simd_indicators::fosc_simd {

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = linreg_simd::FoscLane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::fosc_simd
