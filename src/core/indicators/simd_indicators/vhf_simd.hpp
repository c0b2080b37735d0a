#pragma once
// The vertical horizontal filter in lanes, two ways. `track`: K filter
// states gathered into lane vectors (SimdState), their trackers stepped bar
// by bar and each lane whose extreme leaves its window rescanned alone
// (ring_buffer::lane_window_extremes), the sums and outputs the one-series
// arithmetic on lanes, over the core's own states (vhf::State). `run`: a lane's record (`Lane`: its window's two trackers
// and its running sum of changes) with its extremes as rows of
// extreme_rows.hpp (both sides over the lane's own series), with the
// one-series arithmetic (vhf::advance_sum, vhf::value; a piece with a bar
// the running sum cannot decide, or where a large value may leave a window,
// goes again through vhf::bars) and its rescans of windows holding a NaN
// (vhf::kScans), so every lane is the one-series calculation bit for bit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "fault.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/vhf.hpp"
#include "indicators/window_refresh.hpp"
#include "ring_buffer/lane_window_extremes.hpp"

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

// K filter states as lane vectors, lane l the l-th state's: its two
// trackers (extreme_states::RangeState) and its running sum. The list holds
// exactly K states.
template <std::size_t K>
struct SimdState : extreme_states::RangeState<K> {
  using State = indicators::vhf::State;
  using Range = extreme_states::RangeState<K>;

  Lanes<K> sum;

  static SimdState make(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() == K, "a vhf lane group of another size than its lanes");
    Lanes<K> sum = Lanes<K>::zero();
    for (std::size_t l = 0; l < K; ++l) sum.set(l, states[l]->sum);
    return {Range::make(states), sum};
  }

  // Lane l back into the l-th state: the sums, the maximum trackers, the
  // minimum trackers.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() == K, "a vhf lane group of another size than its lanes");
    for (std::size_t l = 0; l < K; ++l) states[l]->sum = sum[l];
    Range::write_states(states);
  }
};

// The bars of K lanes whose running sums may have to be taken afresh, a
// value far larger than the rest of its window leaving there: looked for a
// stretch at a time, as the one-series loop looks (window_refresh::
// next_suspect over the values leaving and entering), so that the walk
// tests nothing per bar but the soonest such bar.
template <std::size_t K>
class Suspects {
 public:
  // Lane l's bar of step w at at[l][w], its window of periods[l] changes.
  Suspects(const std::array<const double*, K>& at, const std::array<std::size_t, K>& periods, std::size_t run)
      : at_(at), periods_(periods), run_(run) {
    for (std::size_t l = 0; l < K; ++l) look(l, 0);
    soonest_ = *std::min_element(next_.begin(), next_.end());
  }

  // The first step at which a lane may need its sum afresh.
  std::size_t soonest() const { return soonest_; }

  // At step w = soonest(): afresh(l) for each lane whose leaving value is
  // suspect at this step.
  template <class Afresh>
  void at(std::size_t w, Afresh&& afresh) {
    for (std::size_t l = 0; l < K; ++l) {
      if (next_[l] != w) continue;
      if (!suspect_[l]) look(l, w);  // the end of a stretch looked at: the next one
      if (next_[l] != w) continue;
      afresh(l);
      look(l, w + 1);
    }
    soonest_ = *std::min_element(next_.begin(), next_.end());
  }

 private:
  void look(std::size_t l, std::size_t from) {
    const std::size_t to = std::min(run_, from + window_refresh::kStretch);
    next_[l] = from + window_refresh::next_suspect(at_[l] + from, periods_[l] + 1, to - from);
    suspect_[l] = next_[l] < to;
  }

  std::array<const double*, K> at_;
  std::array<std::size_t, K> periods_;
  std::size_t run_;
  std::array<std::size_t, K> next_{};
  std::array<bool, K> suspect_{};
  std::size_t soonest_ = 0;
};

// The lane kernels of both forms rescan by single values up to a period of
// 14 (extreme_lanes::rescan_of).
inline constexpr std::uint64_t kStraightUpTo = 14;

// One run of K filter states stepped together: lane l's period is
// period(l) (its input window holds period(l) + 1 values before the run),
// its window rescanned by single values up to a period of kStraightUpTo
// and as the one-series path rescans it where it holds a NaN (vhf::kScans).
// As on the one-series
// path, a bar where a value large beside the window may leave it takes its
// sum through vhf::advance_or_refresh, and a bar whose running sum does not
// decide its value is settled from its window (vhf::settle). Shared: the
// lanes are option sets of one series, every lane at the same bar.
template <std::size_t K, bool Shared, class Period>
[[gnu::flatten]] void track(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                            road_train::LaneStates<indicators::vhf::State, K> states, Period&& period) {
  namespace lw = ring_buffer::lane_window_extremes;
  const std::size_t run = lane_walk::run_of<K>(outputs);
  std::array<std::size_t, K> periods{};
  std::array<lw::Scan, K> scans{};
  Counts<K> lane_periods = Counts<K>::zero();
  std::array<const double*, K> first{}, at{};
  std::array<double*, K> out{};
  for (std::size_t l = 0; l < K; ++l) {
    periods[l] = period(l);
    lane_periods.set(l, periods[l]);
    scans[l] = extreme_lanes::rescan_of(periods[l], kStraightUpTo);
    first[l] = inputs[l][0].data();
    at[l] = first[l] + periods[l] + 1;
    out[l] = outputs[l][0].data();
  }
  const extreme_lanes::LaneBars<K, Shared> x(at);
  const auto scan = [&](std::size_t l) { return scans[l]; };
  Suspects<K> suspects(at, periods, run);
  SimdState<K> s = SimdState<K>::make(states);
  for (std::size_t w = 0; w < run; ++w) {
    const Lanes<K> v = x.bar(w);
    const auto window = [&](std::size_t l) { return x.window(l, w, periods[l]); };
    lw::update<rolling_extreme::Lowest>(s.min_state, v, lane_periods, window, scan, &indicators::vhf::kScans);
    lw::update<rolling_extreme::Highest>(s.max_state, v, lane_periods, window, scan, &indicators::vhf::kScans);
    // The change that leaves: the values period + 1 and period bars back.
    const Lanes<K> leaving = Lanes<K>::gather([&](std::size_t l) { return first[l][w + 1] - first[l][w]; });
    const Lanes<K> before = s.sum;
    s.sum = indicators::vhf::advance_sum(before, v, x.bar(w, 1), leaving);
    if (w == suspects.soonest()) [[unlikely]]
      suspects.at(w, [&](std::size_t l) {
        s.sum.set(l, indicators::vhf::advance_or_refresh(at[l] + w, periods[l], before[l]));
      });
    Lanes<K> y = indicators::vhf::value(s.max_state.extreme, s.min_state.extreme, s.sum);
    if (const Mask<K> undecided = y != y; any_set(undecided)) [[unlikely]] {
      for (std::size_t l = 0; l < K; ++l) {
        if (!undecided.lane(l)) continue;
        double sum = s.sum[l];
        y.set(l, indicators::vhf::settle(at[l] + w, periods[l], s.max_state.extreme[l], s.min_state.extreme[l], sum));
        s.sum.set(l, sum);
      }
    }
    for (std::size_t l = 0; l < K; ++l) out[l][w] = y[l];
  }
  s.write_states(states);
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
