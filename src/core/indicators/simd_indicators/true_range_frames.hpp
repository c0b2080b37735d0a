#pragma once
// The batch-frame descriptions of atr and natr (see frames.hpp for the
// contract). Both seed an atr::State per lane on the scalar path over bars
// 0 .. p − 1 and run the lanes from bar p; they differ only in their lines
// and their IndicatorState.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/atr.hpp"
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/atr_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::true_range_frames {

using atr_simd::Lines;
using indicator_types::OptionalOutputs;
using indicator_types::selected;
using types::IndicatorError;

// Line lengths for a series of `length` bars under the period count p. The
// `tr` line covers the warm-up bars too; the seeding fills its head.
template <Lines L>
struct LinesOf;

template <>
struct LinesOf<Lines::Atr> {
  static constexpr std::size_t outputs = 2, tr_line = 1;  // [atr, tr]; flag 0 selects tr
  using IndicatorState = indicators::atr::IndicatorState;
  static std::array<std::size_t, 2> lengths(std::uint64_t p, std::size_t length, OptionalOutputs flags) {
    return {length - p, selected(flags, 0) ? length - 1 : 0};
  }
};

template <>
struct LinesOf<Lines::Natr> {
  static constexpr std::size_t outputs = 3, tr_line = 2;  // [natr, atr, tr]; flags 0, 1 select atr, tr
  using IndicatorState = indicators::natr::IndicatorState;
  static std::array<std::size_t, 3> lengths(std::uint64_t p, std::size_t length, OptionalOutputs flags) {
    return {length - p, selected(flags, 0) ? length - p : 0, selected(flags, 1) ? length - 1 : 0};
  }
};

template <Lines L>
struct Common {
  using Of = LinesOf<L>;
  static constexpr std::size_t inputs = 3, options = 1, outputs = Of::outputs;
  using LaneState = atr_simd::Lane<double>;
  using IndicatorState = typename Of::IndicatorState;

  static frames::Layout<outputs> layout(std::uint64_t p, std::size_t length, OptionalOutputs flags) {
    return {.warm_up = p, .lookback = 0, .lengths = Of::lengths(p, length, flags)};
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return atr_simd::lane(atr::State::init_state(in[0], in[1], in[2], p, lines[Of::tr_line], false),
                          wilders::multipliers(p));
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<3>&, LaneState&& s) {
    return {atr_simd::state(s), wilders::multipliers(p)};
  }
};

// The lanes' driver: over assets each lane takes its own true ranges, over
// option sets the group shares them (atr_simd).
template <Lines L>
struct Driver {
  template <std::size_t K, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<atr_simd::Lane<double>, K> states, road_train::LaneParams<P, K>) const {
    if constexpr (road_train::kAssetLanes<P>) atr_simd::run<K, L>(in, out, states);
    else atr_simd::run_options<K, L>(in, out, states);
  }
};

template <Lines L>
struct AssetsFrame : Common<L> {
  using Settings = std::uint64_t;  // the period count

  // Asset by asset: too few highs, then unequal series; only then a period
  // below 1 or NaN (which would count as 0) is InvalidOptions.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<3, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_valid(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return p;
  }
  static Driver<L> driver(Settings, OptionalOutputs) { return {}; }
};

template <Lines L>
struct OptionsFrame : Common<L> {
  using Params = std::uint64_t;  // the period count

  // The series must serve the longest period before any period is judged;
  // then a period below 1 or NaN is InvalidOptions.
  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static Driver<L> driver(OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::true_range_frames
