#pragma once
// The VWMA lanes: a lane's two running sums, moved by the bar entering and
// the bar `period` before it with the core's step (no fused operation) and
// taken afresh where the one-series sums are (window_watch.hpp), and the
// frame pieces both batch forms share; every lane's values are bit for bit
// those of the one-series calculation.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/vwma.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::vwma_simd {

namespace core = indicators::vwma;

template <class T>
struct Lane {
  T sum{};      // close times volume
  T vol_sum{};  // volume
  auto fields() { return std::tie(sum, vol_sum); }
  std::uint64_t period = 0;
  window_watch::Watches<2> watches;  // the sum's, the volume sum's
};

// What the watched walk needs of a lane (lane_walk::watched): its taps are
// the entering close and volume, then the leaving ones; the sum watches the
// products, the volume sum the volumes.
struct Watched {
  static constexpr std::size_t windows = 2;
  static constexpr std::array<std::size_t, 2> reads{0, 1};  // the taps magnitude reads
  static constexpr bool refresh_is_whole = true;             // the step moves the two sums alone
  template <class T, std::size_t Taps>
  static T magnitude(const std::array<const double*, Taps>& at, std::ptrdiff_t t, std::size_t k) {
    if constexpr (std::is_same_v<T, double>) return std::fabs(k == 0 ? at[0][t] * at[1][t] : at[1][t]);
    else return numeric::abs(k == 0 ? T::load(at[0] + t) * T::load(at[1] + t) : T::load(at[1] + t));
  }
  static std::uint64_t span(const Lane<double>& s, std::size_t) { return s.period; }
  // The sums `due` names taken afresh from the window after the bar, of one
  // lane or of a pair (lane_walk::PairTap), the period from the lane's own
  // record.
  template <class T, class At, class Like>
  [[gnu::always_inline]] static std::array<T, 1> refresh(Lane<T>& s, const Lane<T>&, const At& at, unsigned due,
                                                         const Like& like) {
    const std::uint64_t p = span(like, 0);
    if ((due & 1u) != 0) s.sum = core::afresh(at[2] + 1, at[3] + 1, p, 0);
    if ((due & 2u) != 0) s.vol_sum = core::afresh(at[2] + 1, at[3] + 1, p, 1);
    return {core::average(s)};
  }
};

// Lane j's close and volume windows hold period(j) bars before the run. One
// pass, the plain average: a window left without a traded bar has its sums
// taken afresh by the watch (exactly 0), as on the one-series path.
inline constexpr auto lane_step = [](auto& s, const auto& x) {
  core::move(s, x[0], x[1], x[2], x[3]);
  return std::array{core::average(s)};
};

template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  // Entering close and volume, then leaving close and volume.
  const auto taps = lane_walk::taps_of<K, 4>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[i % 2].data() + (i < 2 ? period(j) : 0);
  });
  const auto lines = lane_walk::lines_of<K, 1>(outputs);
  const std::size_t bars = lane_walk::run_of<K>(outputs);
  lane_walk::watched<Watched, K, Lane>(taps, lines, states, bars, lane_step);
}

// What the two frames share once a lane's period count is known.
struct Lines {
  static constexpr std::size_t inputs = 2, options = 1, outputs = 1;
  using LaneState = Lane<double>;
  using IndicatorState = core::IndicatorState;

  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs) {
    return {.warm_up = p, .lookback = p, .lengths = {length - p}};
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<2>& in, const frames::Lines<1>&) {
    const core::State s = core::State::init_state(in[0], in[1], p);
    return {s.sum, s.vol_sum, p, s.watches};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<2>& in, LaneState&& s) {
    return IndicatorState::make(in[0], in[1], p, {s.sum, s.vol_sum, s.watches});
  }
};

// The lane record over K lanes at once.
template <std::size_t K>
using SimdState = Lane<orvik::numeric::Lanes<K>>;

}  // namespace orvik::indicators::simd_indicators::vwma_simd
