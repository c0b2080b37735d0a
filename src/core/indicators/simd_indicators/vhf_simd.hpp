#pragma once
// The vertical horizontal filter in lanes: a lane's record is its window's
// two trackers and its running sum of changes, its extremes taken as rows of
// extreme_rows.hpp (both sides over the lane's own series), with the
// one-series arithmetic (vhf::advance_sum, vhf::value; a piece with a bar
// the running sum cannot decide, or where a large value may leave a window,
// goes again through vhf::bars) and its rescans of windows holding a NaN
// (vhf::kScans), so every lane is the one-series calculation bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/missing_bars.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/vhf.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::simd_indicators::vhf_simd {

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T sum{};  // the changes of the current bar's window
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(sum)); }
};

inline Lane<double> lane(const indicators::vhf::State& s) { return {extreme_lanes::range(s), s.sum}; }
inline indicators::vhf::State state(const Lane<double>& l) {
  indicators::vhf::State s;
  extreme_lanes::put_range(l, s);
  s.sum = l.sum;
  return s;
}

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
    for (std::size_t j = 0; j < K; ++j) start[j] = states[j]->sum;
    lane_walk::walk<K, Lane>(taps, extreme_rows::at(lines, c0), states, n, [](auto& r, const auto& x) {
      using T = std::remove_cvref_t<decltype(x[0])>;
      r.sum = indicators::vhf::advance_sum(r.sum, x[0], x[1], x[2] - x[3]);
      return std::array<T, 1>{indicators::vhf::value(x[5], x[4], r.sum)};
    });
    // A lane with a bar its running sum could not decide (NaN there), or
    // where a value large beside the bar may leave its window (the
    // one-series path may take the sum afresh there, window_refresh.hpp;
    // the walk tests nothing, the piece's inputs are looked at here), takes
    // its piece again on the one-series path, which lets the window decide.
    for (std::size_t j = 0; j < K; ++j) {
      double* const out = lines[j][0] + c0;
      const std::ptrdiff_t bars = static_cast<std::ptrdiff_t>(n);
      const std::size_t p = period(j);
      if (missing_bars::next_nan(out, 0, bars) == bars &&
          window_refresh::next_suspect(inputs[j][0].data() + c0 + p + 1, p + 1, n) == n) [[likely]]
        continue;
      double sum = start[j];
      indicators::vhf::bars(inputs[j][0].data() + c0 + p + 1, p, n, sides.high.row(j), sides.low.row(j), sum, out);
      states[j]->sum = sum;
    }
  }, sides.low, sides.high);
}

}  // namespace orvik::indicators::simd_indicators::vhf_simd
