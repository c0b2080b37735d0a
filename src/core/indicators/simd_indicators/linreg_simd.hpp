#pragma once
// Lanes of the regression family (linreg, tsf, fosc): a lane's running sums
// (and fosc's carried forecast) with its window length as doubles. A lane
// takes the one-series window step with the lanes' rounding (four fused
// multiply-adds where the one-series step rounds each product, see
// linreg::mul_add), so a lane's values may differ from the one-series values
// in the last bits, but never depend on the group size or on the other lanes.
// Where a value far larger than the rest leaves a lane's window, the lane
// takes its sums afresh at the bar the one-series path does, with the
// one-series seed (lane_refresh.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicators/fosc.hpp"
#include "indicators/linreg.hpp"
#include "numeric/fma_target.hpp"
#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/window_refresh.hpp"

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

// linreg and tsf: the sums, w = p and w1 = p + 1.
template <class T>
struct Lane : Sums<T> {
  T w{};
  T w1{};
  auto fields() { return std::tuple_cat(Sums<T>::fields(), std::tie(w, w1)); }
};

// fosc: the sums and the forecast carried to the next bar, as fosc::State.
template <class T>
struct FoscLane {
  Sums<T> linreg_state;
  T tsf{};
  T w{};
  T w1{};
  auto fields() { return std::tuple_cat(linreg_state.fields(), std::tie(tsf, w, w1)); }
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
  return {{s.sum_x, s.sum_y, s.sum_xy, s.per}, static_cast<double>(p), static_cast<double>(p + 1)};
}
inline FoscLane<double> lane(const fosc::State& s, std::uint64_t p) {
  const linreg::State& r = s.linreg_state;
  return {{r.sum_x, r.sum_y, r.sum_xy, r.per}, s.tsf, static_cast<double>(p), static_cast<double>(p + 1)};
}
inline linreg::State state(const Lane<double>& l) { return {l.sum_x, l.sum_y, l.sum_xy, l.per}; }
inline fosc::State state(const FoscLane<double>& l) {
  const Sums<double>& r = l.linreg_state;
  return {{r.sum_x, r.sum_y, r.sum_xy, r.per}, l.tsf};
}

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
  fma_target::dispatch([&] {
    lane_walk::walk<K, RecordOf<typename L::RunningState>::template type>(
        taps, lines, states, lane_walk::run_of<K>(outputs),
        [](auto& s, const auto& x) { return L::template bar<true>(s, x[0], x[1], s.w, s.w1); });
  });
}

// The first bar t in [from, to) of a run where the value leaving a lane's
// window may be large beside the newest (window_refresh::suspect), else to
// (lane_refresh.hpp): in x, the lane's input window, bar t takes position
// t + p and lets position t + 1 leave, p − 1 places before it.
template <class R>
std::size_t suspect(const R& s, std::span<const double> x, std::size_t from, std::size_t to) {
  const auto p = static_cast<std::uint64_t>(s.w);
  return linreg::suspect_in_pieces(x.data() + p, p, from, to);
}

// Whether a lane takes its sums afresh at bar t of a run (lane_refresh.hpp):
// in x, the lane's input window, position t + 1 leaves and the p − 1 values
// after it stay. Asked at the bars `suspect` finds, and inlined there; a bar
// that is not suspect costs only that test.
template <class R>
[[gnu::always_inline]] inline bool leaves(const R& s, std::span<const double> x, std::size_t t) {
  const auto p = static_cast<std::size_t>(s.w);
  if (!window_refresh::suspect(x[t + 1], x[t + p])) [[likely]]
    return false;
  return window_refresh::leaves(x[t + 1], x.subspan(t + 2, p - 1));
}

// Bar t of a lane of L with its sums taken afresh where the one-series path
// takes them (linreg::bar_or_refresh, with the lanes' fused steps); its
// values into the bar's cells.
template <class L, class R>
void refresh(R& s, std::span<const double> x, road_train::OutList out, std::size_t t) {
  const auto p = static_cast<std::uint64_t>(s.w);
  const std::array<double, L::outputs> v =
      linreg::bar_or_refresh<L, true>(s, x.data() + t + p, x.data() + t + 1, p, s.w, s.w1);
  std::apply([&](const auto&... line) { lane_refresh::write(out, t, line...); }, v);
}

// Which lines a call writes: the main line, and each optional line its flag selects.
template <class L>
std::array<bool, L::outputs> wanted(indicator_types::OptionalOutputs flags) {
  std::array<bool, L::outputs> want{};
  want[0] = true;
  for (std::size_t k = 1; k < L::outputs; ++k) want[k] = indicator_types::selected(flags, k - 1);
  return want;
}

}  // namespace orvik::indicators::simd_indicators::linreg_simd
