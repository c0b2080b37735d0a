#pragma once
// The batch-frame descriptions of adx and adxr (see frames.hpp for the
// contract). Each seeds its lane state on the scalar path over its warm-up
// and runs the lanes from the bar after it; `Of` supplies what differs: the
// warm-up, the line lengths, the seed and the lane state; the drivers come
// from the frames' .cpp files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/adx.hpp"
#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/adx_simd.hpp"
#include "indicators/simd_indicators/adxr_simd.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/period_checks.hpp"
#include "indicators/wilders.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::average_directional_frames {

using indicator_types::OptionalOutputs;
using indicator_types::selected;

// adx: [high, low, close] -> adx, dx (flag 0), atr (flag 1), tr (flag 2);
// the optional lines cover warm-up bars that the seeding fills.
struct Adx {
  static constexpr std::size_t outputs = 4;
  using LaneState = adx_simd::Lane<double>;
  using IndicatorState = indicators::adx::IndicatorState;
  // The shortest series a period accepts: 2p, saturating.
  static std::uint64_t min_length(std::uint64_t p) { return common::sat_mul(p, 2); }
  static types::Result<void> valid(double period) { return period_checks::valid(period); }
  static std::uint64_t warm_up(std::uint64_t p) { return 2 * p - 1; }
  static std::array<std::size_t, outputs> lengths(std::uint64_t p, std::size_t n, OptionalOutputs flags) {
    return {n - 2 * p + 1, selected(flags, 0) ? n - p : 0, selected(flags, 1) ? n - p : 0,
            selected(flags, 2) ? n - 1 : 0};
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& l) {
    return adx_simd::lane(indicators::adx::State::init_state(in[0], in[1], in[2], p, l[1], l[2], l[3]),
                          wilders::multipliers(p));
  }
  static IndicatorState state(LaneState&& s, const indicators::adx::Multipliers& m) {
    return {adx_simd::state(s), m};
  }
  // A walked lane carries its factor pair.
  struct AssetsDriver {
    template <std::size_t K>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states,
                  road_train::LaneParams<road_train::NoParams, K>) const {
      adx_simd::run<K>(in, out, states);
    }
  };
  struct OptionsDriver {
    template <std::size_t K>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states, road_train::LaneParams<ema_simd::Params, K>) const {
      adx_simd::run_options<K>(in, out, states);
    }
  };
};

// adxr: [high, low, close] -> adxr, adx (flag 0), dx (flag 1), atr (flag 2),
// tr (flag 3); a period count of 1 (a ring of no slot) is refused. Its lanes
// are whole adxr states (adxr_simd.hpp).
struct Adxr {
  static constexpr std::size_t outputs = 5;
  using LaneState = indicators::adxr::State;
  using IndicatorState = indicators::adxr::IndicatorState;
  static std::uint64_t min_length(std::uint64_t p) { return indicators::adxr::min_length(p); }
  static types::Result<void> valid(double period) {
    if (!indicators::adxr::valid_period(period)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static std::uint64_t warm_up(std::uint64_t p) { return 3 * p - 3; }
  static std::array<std::size_t, outputs> lengths(std::uint64_t p, std::size_t n, OptionalOutputs flags) {
    return {n - 3 * p + 3, selected(flags, 0) ? n - 2 * p + 1 : 0, selected(flags, 1) ? n - p : 0,
            selected(flags, 2) ? n - p : 0, selected(flags, 3) ? n - 1 : 0};
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& l) {
    return LaneState::init_state(in[0], in[1], in[2], p, l[1], l[2], l[3], l[4]);
  }
  static IndicatorState state(LaneState&& s, const indicators::adx::Multipliers& m) { return {std::move(s), m}; }
  // The kernel takes the factor pairs from its driver: one for every lane
  // over assets, each lane's from its parameters over option sets.
  struct AssetsDriver {
    indicators::adx::Multipliers multipliers;
    template <std::size_t K>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states,
                  road_train::LaneParams<road_train::NoParams, K>) const {
      adxr_simd::run<K, false>(in, out, states, [this](std::size_t) { return multipliers; });
    }
  };
  struct OptionsDriver {
    template <std::size_t K>
    void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<LaneState, K> states,
                  road_train::LaneParams<ema_simd::Params, K> params) const {
      adxr_simd::run<K, true>(in, out, states, [params](std::size_t j) { return params[j]->multipliers; });
    }
  };
};

template <class Of>
struct AssetsFrame {
  using Driver = typename Of::AssetsDriver;
  static constexpr std::size_t inputs = 3, options = 1, outputs = Of::outputs;
  using LaneState = typename Of::LaneState;
  using IndicatorState = typename Of::IndicatorState;
  using Settings = std::uint64_t;  // the period count

  // Asset by asset: too few highs, then unequal series; only then a period
  // the indicator refuses (NaN included) is InvalidOptions.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, Of::min_length(common::to_count(options[0]))); !ok)
      return types::fail(ok.error());
    if (auto ok = Of::valid(options[0]); !ok) return types::fail(ok.error());
    return common::to_count(options[0]);
  }
  static frames::Layout<outputs> layout(Settings p, std::size_t n, OptionalOutputs flags) {
    return {.warm_up = Of::warm_up(p), .lookback = 0, .lengths = Of::lengths(p, n, flags)};
  }
  static LaneState seed(Settings p, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return Of::seed(p, in, lines);
  }
  static Driver driver(Settings p, OptionalOutputs) {
    if constexpr (std::is_empty_v<Driver>) return {};
    else return {wilders::multipliers(p)};
  }
  static IndicatorState state(Settings p, const indicator_types::Inputs<3>&, LaneState&& s) {
    return Of::state(std::move(s), wilders::multipliers(p));
  }
};

template <class Of>
struct OptionsFrame {
  static constexpr std::size_t inputs = 3, options = 1, outputs = Of::outputs;
  using LaneState = typename Of::LaneState;
  using IndicatorState = typename Of::IndicatorState;
  using Params = ema_simd::Params;  // the period count and its factor pair

  // The series must serve the longest period before any period is judged;
  // then a period the indicator refuses (NaN included) is InvalidOptions.
  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return Of::min_length(common::to_count(set[0]));
  }
  static types::Result<void> check(const std::array<double, 1>& set) { return Of::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, wilders::multipliers(p)};
  }
  static frames::Layout<outputs> layout(const Params& p, std::size_t n, OptionalOutputs flags) {
    return {.warm_up = Of::warm_up(p.period), .lookback = 0, .lengths = Of::lengths(p.period, n, flags)};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return Of::seed(p.period, in, lines);
  }
  static typename Of::OptionsDriver driver(OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<3>&, LaneState&& s) {
    return Of::state(std::move(s), p.multipliers);
  }
};

}  // namespace orvik::indicators::simd_indicators::average_directional_frames
