#pragma once
// The batch-frame descriptions of linreg, tsf and fosc (see frames.hpp for
// the contract). One description serves the three: they differ only in their
// lines (L = LinregLines, TsfLines, FoscLines), which give the warm-up, the
// lead of the main line and the per-bar values.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/linreg.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/linreg_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::regression_frames {

using indicator_types::OptionalOutputs;
using types::IndicatorError;

// What both forms share, for a lane of period count p.
template <class L>
struct Lane {
  static constexpr std::size_t inputs = 1, options = 1, outputs = L::outputs;
  using LaneState = linreg_simd::LaneOf<L, double>;
  using IndicatorState = linreg::Record<L>;

  // The warm-up takes bars 1 to p + lead − 2 (fosc also bar p, whose optional
  // values it writes into each selected line's first cell); the lanes go on
  // from there, each input window reaching back p values.
  static frames::Layout<outputs> layout(std::uint64_t p, std::size_t length, OptionalOutputs flags) {
    frames::Layout<outputs> layout{.warm_up = p + L::lead - 1, .lookback = p, .lengths = {}};
    const std::array<bool, outputs> want = linreg_simd::wanted<L>(flags);
    layout.lengths[0] = length - layout.warm_up;
    for (std::size_t k = 1; k < outputs; ++k) layout.lengths[k] = want[k] ? length - p : 0;
    return layout;
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<1>& in, const frames::Lines<outputs>& lines) {
    return linreg_simd::lane(L::warm_up(in[0], p, lines), p);
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>& in, LaneState&& s) {
    return IndicatorState::make(linreg_simd::state(s), in[0], p);
  }
};

// Both forms. Over assets: every asset's length first, in the caller's
// order, then the period. A NaN period (count 0) passes the length rule and
// is then refused with any period below 1: valid_period turns NaN away. Over
// option sets: the series against the longest set's minimum, then each
// period. A lane's parameter is its count.
template <class L>
struct Frame : Lane<L> {
  using Settings = std::uint64_t;
  using Params = std::uint64_t;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, linreg::min_length<L>(p)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return p;
  }
  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return linreg::min_length<L>(common::to_count(set[0]));
  }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }

  template <std::size_t K, class Period>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<typename Lane<L>::LaneState, K> states, Period&& period) {
    linreg_simd::run<L, K>(in, out, states, period);
  }
  static frames::PeriodDriver<Frame> driver(Settings p, OptionalOutputs) { return {p}; }
  static frames::PeriodDriver<Frame> driver(OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::regression_frames
