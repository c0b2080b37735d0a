#pragma once
// The checks of stoch over any lanes, and its frame descriptions (frames.hpp
// describes the contract) over assets and over option sets: where a lane
// starts, its seeding on the one-series warm-up, and its lines in the
// indicator's order (stoch_k, stoch_d). The scheduler counts stoch_d's cells (its reference
// line): stoch_k is Dp cells longer, its first Dp values written by the
// warm-up.
#include <array>
#include <cstddef>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"
#include "indicators/stoch.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::stoch_frames {

namespace core = indicators::stoch;
using core::Periods;
using stoch_simd::LaneState;

// One option set's checks: the series against the options' sum, then the
// options.
struct Checks {
  static std::uint64_t min_length(const std::array<double, 3>& set) { return core::min_data(set); }

  static types::Result<void> check(const std::array<double, 3>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
};

// What both forms share: a lane's windows reach k_period bars back for its
// rescans; its lines end at its last bar with the lengths of the one-series
// call.
struct Lines : Checks {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 2;
  using IndicatorState = core::IndicatorState;
  using Params = Periods;

  static Params params(const std::array<double, 3>& set) { return Periods::from(set); }

  static frames::Layout<2> layout(const Periods& p, std::size_t length, indicator_types::OptionalOutputs) {
    const auto [k_len, d_len] = core::output_length(length, p);
    frames::Layout<2> l{.warm_up = p.warm_up(), .lookback = p.k_period, .lengths = {}, .reference = stoch_simd::kLineD};
    l.lengths[stoch_simd::kLineK] = k_len;
    l.lengths[stoch_simd::kLineD] = d_len;
    return l;
  }
};

// Over assets the lanes are the one-series states themselves, in lock step
// (stoch_simd::assets); Driver is built from the periods.
template <class Driver>
struct ByAssets : Lines {
  using LaneState = core::State;
  using Settings = Periods;

  static LaneState seed(const Periods& p, const indicator_types::Inputs<inputs>& in, const frames::Lines<2>& lines) {
    return core::State::init_state(in, p, lines[stoch_simd::kLineK]).state;
  }

  // The rings laid out again where the one-series calculation leaves them:
  // one raw %K pushed for every bar from k_period + 1, one stoch_k for every
  // bar from k_period + k_slow.
  static IndicatorState state(const Periods& p, const indicator_types::Inputs<inputs>& in, LaneState&& lane) {
    const std::uint64_t n = in[0].size();
    stoch_simd::relaid(lane.prev_k, n - p.k_period - 1);
    stoch_simd::relaid(lane.prev_d, n - p.k_period - p.k_slow);
    return IndicatorState::make(std::move(lane), in[0], in[1], p.multipliers, p.k_period);
  }

  static Driver driver(const Periods& p, indicator_types::OptionalOutputs) { return {p.multipliers, p.k_period}; }
};

// Over option sets the lanes are the one-series states themselves, in lock
// step (stoch_simd::options): each keeps its rings where the one-series
// calculation does.
template <class Driver>
struct ByOptions : Lines {
  using LaneState = core::State;

  static LaneState seed(const Periods& p, const indicator_types::Inputs<inputs>& in, const frames::Lines<2>& lines) {
    return core::State::init_state(in, p, lines[stoch_simd::kLineK]).state;
  }

  static IndicatorState state(const Periods& p, const indicator_types::Inputs<inputs>& in, LaneState&& lane) {
    return IndicatorState::make(std::move(lane), in[0], in[1], p.multipliers, p.k_period);
  }

  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

// Or each lane a record whose extremes come as rows (stoch_simd::run).
template <class Driver>
struct RowsByOptions : Lines {
  using LaneState = stoch_simd::LaneState;

  static LaneState seed(const Periods& p, const indicator_types::Inputs<inputs>& in, const frames::Lines<2>& lines) {
    return stoch_simd::lane(core::State::init_state(in, p, lines[stoch_simd::kLineK]).state, p.multipliers);
  }

  // The lanes leave every ring where the one-series calculation does.
  static IndicatorState state(const Periods& p, const indicator_types::Inputs<inputs>& in, LaneState&& lane) {
    return IndicatorState::make(stoch_simd::state(std::move(lane)), in[0], in[1], p.multipliers, p.k_period);
  }

  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::stoch_frames
