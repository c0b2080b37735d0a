#pragma once
// What the multi-asset and multi-option frames of stoch share (frames.hpp
// describes the contract): where a lane starts, its seeding on the one-series
// warm-up, and its lines in the indicator's order (stoch_k, stoch_d). The
// scheduler counts stoch_d's cells (its reference line): stoch_k is Dp cells
// longer, its first Dp values written by the warm-up.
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

// The part of both frame descriptions that does not depend on how the
// periods arrive (shared by all assets, or one set per lane).
struct Description {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = 2;
  using LaneState = stoch_simd::LaneState;
  using IndicatorState = core::IndicatorState;

  // A lane's windows reach k_period bars back for its rescans; its lines
  // end at its last bar with the lengths of the one-series call.
  static frames::Layout<2> layout(const Periods& p, std::size_t length, indicator_types::OptionalOutputs) {
    const auto [k_len, d_len] = core::output_length(length, p);
    frames::Layout<2> l{.warm_up = p.warm_up(), .lookback = p.k_period, .lengths = {}, .reference = stoch_simd::kLineD};
    l.lengths[stoch_simd::kLineK] = k_len;
    l.lengths[stoch_simd::kLineD] = d_len;
    return l;
  }

  static LaneState seed(const Periods& p, const indicator_types::Inputs<inputs>& in, const frames::Lines<2>& lines) {
    return stoch_simd::lane(core::State::init_state(in, p, lines[stoch_simd::kLineK]).state, p.multipliers);
  }

  // The lanes leave every ring where the one-series calculation does.
  static IndicatorState state(const Periods& p, const indicator_types::Inputs<inputs>& in, LaneState&& lane) {
    return IndicatorState::make(stoch_simd::state(std::move(lane)), in[0], in[1], p.multipliers, p.k_period);
  }
};

// Every asset's lengths (in the caller's order) before the options.
template <class Driver>
struct ByAssets : Description {
  using Settings = Periods;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<3, N>& assets, const std::array<double, 3>& options,
                                       indicator_types::OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_data(options)); !ok) return types::fail(ok.error());
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    return Periods::from(options);
  }

  static Driver driver(const Settings& p, indicator_types::OptionalOutputs) { return {p.k_period}; }
};

// The series against the longest set, then each set's options.
template <class Driver>
struct ByOptions : Description {
  using Params = Periods;

  static std::uint64_t min_length(const std::array<double, 3>& set) { return core::min_data(set); }

  static types::Result<void> check(const std::array<double, 3>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }

  static Params params(const std::array<double, 3>& set) { return Periods::from(set); }

  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::stoch_frames
