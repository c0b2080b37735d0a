#pragma once
// Vortex indicator: the window sums of the upward and downward vortex
// movements (|high − previous low|, |low − previous high|), each divided by
// the window sum of the true range. The sums follow the window by adding the
// difference of the entering and the leaving bar; they watch the ranges and
// movements they take in, and are taken afresh from the ring where everything
// the window still holds is far below the largest of them
// (window_watch.hpp), so every path that replays the same bars in the same
// order agrees bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/tr.hpp"
#include "indicators/window_age.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "json/lanes.hpp"
#include "ring_buffer/multi_type_buffer/multi_type_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::vortex {

using Pair = numeric::Lanes<2>;
using Ring = ring_buffer::multi_type_buffer::multi_type_buffer::MultiTypeBuffer<double, Pair>;

// The step, written once over the number type T (double, or Lanes<K> in the
// batch kernels), so that every lane rounds as the one-series path.

// A bar's true range and vortex movements against the previous bar.
template <class T>
struct Movement {
  T tr, up, down;
};

template <class T>
inline Movement<T> movement(const T& high, const T& low, const T& prev_close, const T& prev_low,
                            const T& prev_high) {
  using numeric::abs;
  return {tr::true_range(high, low, prev_close), abs(high - prev_low), abs(low - prev_high)};
}

// What a bar takes into the sums as the watch sees it (window_watch.hpp):
// the largest magnitude of its range and movements, NaN where any is. Over a
// Quad, four bars from their prices, as `movement` gives them.
template <class T>
[[gnu::always_inline]] inline T magnitude(const Movement<T>& m) {
  using numeric::abs;
  return window_watch::larger(window_watch::larger(abs(m.tr), m.up), m.down);
}

// The three window sums, each moved by the difference of the entering and
// the leaving bar, the difference formed first; the lines are plain
// quotients, without a guard against a zero true-range sum.
template <class T>
struct Sums {
  T tr, up, down;

  void move(const Movement<T>& in, const Movement<T>& out) {
    tr = tr + (in.tr - out.tr);
    up = up + (in.up - out.up);
    down = down + (in.down - out.down);
  }
  // The sum of series `series`: 0 the true range, 1 and 2 the movements.
  T& sum(std::size_t series) {
    T* const all[3] = {&tr, &up, &down};
    return *all[series];
  }

  T vi_up() const { return up / tr; }
  T vi_down() const { return down / tr; }

  auto fields() { return std::tie(tr, up, down); }
};

// The sums of a window taken afresh from its `p` bars, value(j) the j-th
// oldest: added oldest first from 0, as the seeding adds them. Over double,
// or lanes (value(j) a Movement<T>), lane by lane.
template <class T = double, class Value>
[[gnu::always_inline]] inline Sums<T> fresh_sums(std::uint64_t p, Value&& value) {
  const T zero = numeric::splat<T>(0.0);
  Sums<T> s{zero, zero, zero};
  window_watch::afresh_each(0, p, [&](std::uint64_t j) {
    const Movement<T> v = value(j);
    s.tr = s.tr + v.tr;
    s.up = s.up + v.up;
    s.down = s.down + v.down;
  });
  return s;
}

struct IndicatorState {
  Ring buffer;         // per slot: the bar's true range and its (VM+, VM-)
  Pair vm_sums;        // (sum of VM+, sum of VM-) over the ring
  Pair prev_low_high;  // low first, so that (high, low) − it gives both movements at once
  double prev_close = 0.0;
  double tr_sum = 0.0;
  window_watch::Watch watch;  // what the sums took in since they were last taken afresh

  // An empty window whose previous bar is the first bar of the series.
  static IndicatorState make(std::uint64_t period, double high0, double low0, double close0);

  // The state after bars 1 .. period; their true ranges go to tr_out[0 ..
  // period − 1] unless tr_out is empty. The caller guarantees period ≥ 1,
  // period + 1 bars in each series and room in tr_out.
  static IndicatorState init_state(std::span<const double> high, std::span<const double> low,
                                   std::span<const double> close, std::uint64_t period, std::span<double> tr_out);

  // The window sums, and back.
  Sums<double> sums() const { return {tr_sum, vm_sums[0], vm_sums[1]}; }
  void set_sums(const Sums<double>& s) {
    tr_sum = s.tr;
    vm_sums.set(0, s.up);
    vm_sums.set(1, s.down);
  }

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The slot's range and movements.
  Movement<double> slot(std::uint64_t k) const {
    const Pair vm = buffer.vecs.second[k];
    return {buffer.vecs.first[k], vm[0], vm[1]};
  }

  // A state saved without a watch: its window's, the sums taken afresh.
  void json_complete();
  // The ring's reader already refuses positions at or past the capacity, a
  // capacity of 0 and storage of another length, which is all the step
  // relies on; the sums are free values, but the watch must stand beside
  // them (window_watch::read_check).
  std::optional<std::string> validate() const;
  // The watch a seed takes from the ring.
  window_watch::Watch own_watch() const;

  ORVIK_JSON_RECORD(IndicatorState, buffer, vm_sums, prev_low_high, prev_close, tr_sum, watch)
};

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 1;

// What the watch of a run from state `st` reads (window_watch.hpp), for the
// one-series run and the asset lanes alike: bar i's magnitude from its
// prices and the bar before's, bar 0 against the bar carried in, the bars
// before the run from the ring (which must hold them until the decision has
// read them).
inline auto watched(const IndicatorState& st, const double* high, const double* low, const double* close) {
  const IndicatorState* const s = &st;
  const std::uint64_t cap = st.buffer.capacity, first_slot = st.buffer.index;
  const double prev_close = st.prev_close, prev_low = st.prev_low_high[0], prev_high = st.prev_low_high[1];
  const auto earlier = [=](std::int64_t i) {
    if (i == 0) return magnitude(movement(high[0], low[0], prev_close, prev_low, prev_high));
    return magnitude(s->slot(window_age::slot_back(first_slot, cap, static_cast<std::uint64_t>(-i) - 1)));
  };
  const auto of_bar = [](const auto& x) { return magnitude(movement(x[0], x[1], x[2], x[3], x[4])); };
  return window_watch::of(of_bar, std::array<const double*, 5>{high, low, close - 1, low - 1, high - 1}, earlier, 1);
}

// The bars of `high`, `low` and `close` on a warmed-up state, as a batch
// takes them: bar j's vi_up, vi_down and (where `tr` is not null) true range
// at index j.
void run_bars(IndicatorState& st, std::span<const double> high, std::span<const double> low,
              std::span<const double> close, double* up, double* down, double* tr);

// Outputs vi_up and vi_down (n − p − 1 values, bars p + 1 .. n − 1) and, when
// flag 0 is set, tr (n − 1 values, bars 1 .. n − 1).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// The period test of every form: a NaN period would pass a plain "below 1"
// test and become a window of no slots, which the step cannot index.
inline bool valid_options(const std::array<double, kOptions>& options) { return common::valid_period(options[0]); }

// The shortest series the options accept, p + 1 saturating.
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  return common::sat_add(common::to_count(options[0]), 1);
}

}  // namespace orvik::indicators::vortex
