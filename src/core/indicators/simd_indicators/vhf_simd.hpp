#pragma once
// The vertical horizontal filter in lanes: a lane's record is its window's
// two trackers and its running sum of changes, its extremes taken as rows of
// extreme_rows.hpp (both sides over the lane's own series), with the
// one-series arithmetic (vhf::advance_sum, vhf::value; the sum taken afresh
// where the one-series sum is, window_watch.hpp; a piece with a bar the
// running sum cannot decide goes again through vhf::bars) and its rescans of
// windows holding a NaN (vhf::kScans), so every lane is the one-series
// calculation bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/change_watch.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/vhf.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::vhf_simd {

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T sum{};  // the changes of the current bar's window
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(sum)); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

inline Lane<double> lane(const indicators::vhf::State& s, std::uint64_t period) {
  return {extreme_lanes::range(s), s.sum, period, s.watch};
}
inline indicators::vhf::State state(const Lane<double>& l) {
  indicators::vhf::State s;
  extreme_lanes::put_range(l, s);
  s.sum = l.sum;
  s.watch = l.watch;
  return s;
}

// What the watched walk needs of a lane (lane_walk::watched), over the taps
// of `run`: the bar's change, and its sum taken afresh from the window as
// the seed takes it (an undecided value left NaN, as the step leaves it).
struct Watched {
  template <class T>
  static T magnitude(const std::array<const double*, 6>& at, std::ptrdiff_t t) {
    if constexpr (std::is_same_v<T, double>) return change_watch::magnitude(at[0][t], at[1][t]);
    else return change_watch::magnitude(T::load(at[0] + t), T::load(at[1] + t));
  }
  static std::uint64_t span(const Lane<double>& s) { return s.period; }
  static std::array<double, 1> refresh(Lane<double>& after, const Lane<double>&,
                                       const std::array<const double*, 6>& at) {
    after.sum = indicators::vhf::changes(at[0], after.period);
    return {indicators::vhf::value(at[5][0], at[4][0], after.sum)};
  }
};

// One run of a lane group: lane j's period is period(j), its input window
// holds period(j) + 1 values before the run, its line one cell per bar. The
// extremes come as rows (extreme_rows.hpp), the sums walking the lanes over
// them.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  auto sides = extreme_rows::range_sweeps<K>(inputs, states, 0, 0, [&](std::size_t j) { return period(j) + 1; },
                                             period, indicators::vhf::kScans);
  const auto lines = lane_walk::lines_of<K, 1>(outputs);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), sides.piece, [&](std::size_t c0, std::size_t n) {
    lane_walk::TapList<K, 6> taps;
    for (std::size_t j = 0; j < K; ++j) {
      const double* in = inputs[j][0].data() + c0;
      const std::size_t p = period(j);
      // The bar, the bar before it, the two values whose change leaves the
      // sum (period + 1 and period bars back), the lowest and the highest.
      taps[j] = {in + p + 1, in + p, in + 1, in, sides.low.row(j), sides.high.row(j)};
    }
    std::array<double, K> start;
    std::array<window_watch::Watch, K> watches;
    for (std::size_t j = 0; j < K; ++j) {
      start[j] = states[j]->sum;
      watches[j] = states[j]->watch;
    }
    lane_walk::watched<Watched, K, Lane>(taps, extreme_rows::at(lines, c0), states, n, [](auto& r, const auto& x) {
      using T = std::remove_cvref_t<decltype(x[0])>;
      r.sum = indicators::vhf::advance_sum(r.sum, x[0], x[1], x[2] - x[3]);
      return std::array<T, 1>{indicators::vhf::value(x[5], x[4], r.sum)};
    });
    // A lane with a bar its running sum could not decide (NaN there) takes
    // its piece again on the one-series path, which lets the window decide.
    for (std::size_t j = 0; j < K; ++j) {
      double* const out = lines[j][0] + c0;
      const std::ptrdiff_t bars = static_cast<std::ptrdiff_t>(n);
      if (missing_bars::next_nan(out, 0, bars) == bars) continue;
      const std::size_t p = period(j);
      double sum = start[j];
      window_watch::Watch watch = watches[j];
      indicators::vhf::bars(inputs[j][0].data() + c0 + p + 1, p, n, sides.high.row(j), sides.low.row(j), sum, watch,
                            out);
      states[j]->sum = sum;
      states[j]->watch = watch;
    }
  }, sides.low, sides.high);
}

}  // namespace orvik::indicators::simd_indicators::vhf_simd
