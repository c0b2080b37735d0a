#pragma once
// The batch-frame descriptions of dm, di and dx (see frames.hpp for the
// contract). Each seeds its lane on the scalar path over bars 0 .. p − 1 and
// runs the lanes from bar p; they differ in their series, their lines, their
// lane record and their IndicatorState.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/di.hpp"
#include "indicators/dm.hpp"
#include "indicators/dx.hpp"
#include "indicators/simd_indicators/di_simd.hpp"
#include "indicators/simd_indicators/dm_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::directional_frames {

using indicator_types::OptionalOutputs;
using indicator_types::selected;

enum class Kind { Dm, Di, Dx };

template <Kind K>
struct KindOf;

template <>
struct KindOf<Kind::Dm> {
  static constexpr std::size_t inputs = 2, outputs = 2;  // [high, low] -> [plus_dm, minus_dm]
  using LaneState = dm_simd::Lane<double>;
  using IndicatorState = indicators::dm::IndicatorState;
  static std::array<std::size_t, 2> lengths(std::uint64_t p, std::size_t length, OptionalOutputs) {
    return {length - p, length - p};
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<2>& in, const frames::Lines<2>&) {
    return dm_simd::lane(indicators::dm::State::init_state(in[0], in[1], p), wilders::multipliers(p));
  }
  static IndicatorState state(LaneState&& s, const indicators::di::Multipliers& m) {
    return {dm_simd::state(s), m.first};
  }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states) {
    dm_simd::run<K>(in, out, states);
  }
  template <std::size_t K>
  static void run_options(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                          road_train::LaneStates<LaneState, K> states) {
    dm_simd::run<K>(in, out, states);
  }
};

// di and dx: [high, low, close] -> the main lines, atr (flag 0), tr (flag 1).
// The tr line covers the warm-up bars too; the seeding fills its head.
template <di_simd::Lines L, class IS>
struct TrueRangeKind {
  static constexpr std::size_t main = di_simd::kMain<L>;
  static constexpr std::size_t inputs = 3, outputs = main + 2;
  using LaneState = di_simd::Lane<double>;
  using IndicatorState = IS;
  static std::array<std::size_t, outputs> lengths(std::uint64_t p, std::size_t length, OptionalOutputs flags) {
    std::array<std::size_t, outputs> l{};
    for (std::size_t k = 0; k < main; ++k) l[k] = length - p;
    l[main] = selected(flags, 0) ? length - p : 0;
    l[main + 1] = selected(flags, 1) ? length - 1 : 0;
    return l;
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return di_simd::lane(indicators::di::State::init_state(in[0], in[1], in[2], p, lines[main + 1]),
                         wilders::multipliers(p));
  }
  static IndicatorState state(LaneState&& s, const indicators::di::Multipliers& m) {
    return {di_simd::state(s), m};
  }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states) {
    di_simd::run<K, L>(in, out, states);
  }
  // Over option sets the group shares each bar's true range and moves.
  template <std::size_t K>
  static void run_options(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                          road_train::LaneStates<LaneState, K> states) {
    di_simd::run_options<K, L>(in, out, states);
  }
};

template <>
struct KindOf<Kind::Di> : TrueRangeKind<di_simd::Lines::Di, indicators::di::IndicatorState> {};
template <>
struct KindOf<Kind::Dx> : TrueRangeKind<di_simd::Lines::Dx, indicators::dx::IndicatorState> {};

template <Kind K>
struct Common {
  using Of = KindOf<K>;
  static constexpr std::size_t inputs = Of::inputs, options = 1, outputs = Of::outputs;
  using LaneState = typename Of::LaneState;
  using IndicatorState = typename Of::IndicatorState;

  static frames::Layout<outputs> layout(std::uint64_t p, std::size_t length, OptionalOutputs flags) {
    return {.warm_up = p, .lookback = 0, .lengths = Of::lengths(p, length, flags)};
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<inputs>& in,
                        const frames::Lines<outputs>& lines) {
    return Of::seed(p, in, lines);
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<inputs>&, LaneState&& s) {
    return Of::state(std::move(s), wilders::multipliers(p));
  }
};

// The lanes' driver for both batch forms: asset lanes carry no params,
// option lanes their period counts.
template <class Of>
struct Driver {
  template <std::size_t K, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename Of::LaneState, K> states, road_train::LaneParams<P, K>) const {
    if constexpr (road_train::kAssetLanes<P>) Of::template run<K>(in, out, states);
    else Of::template run_options<K>(in, out, states);
  }
};

template <Kind K>
struct AssetsFrame : Common<K> {
  using Settings = std::uint64_t;  // the period count

  // Asset by asset: too few highs, then unequal series; only then a period
  // below 1 or NaN (which would count as 0, leaving no bar p − 1 to seed
  // from) is InvalidOptions.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<Common<K>::inputs, N>& assets,
                                       const std::array<double, 1>& options, OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, period_checks::min_length(options[0], 1)); !ok)
      return types::fail(ok.error());
    if (auto ok = period_checks::valid(options[0]); !ok) return types::fail(ok.error());
    return common::to_count(options[0]);
  }
  static Driver<KindOf<K>> driver(Settings, OptionalOutputs) { return {}; }
};

template <Kind K>
struct OptionsFrame : Common<K> {
  using Params = std::uint64_t;  // the period count

  // The series must serve the longest period before any period is judged;
  // then a period below 1 or NaN is InvalidOptions.
  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return period_checks::min_length(set[0], 1);
  }
  static types::Result<void> check(const std::array<double, 1>& set) { return period_checks::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static Driver<KindOf<K>> driver(OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::directional_frames
