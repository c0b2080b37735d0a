#pragma once
// What the multi-asset and multi-option frames of stoch share (frames.hpp
// describes the contract): where a lane starts, its seeding on the one-series
// warm-up, and the order of its output lines.
//
// The frames take line 0 as the line the lanes write whole and let longer
// lines keep their leading cells for the seeding. For stoch that line is
// stoch_d: stoch_k is Dp cells longer, its first Dp values coming from the
// warm-up. So the lanes carry (stoch_d, stoch_k), and each result is put
// back into the indicator's order (stoch_k, stoch_d) at the end.
#include <array>
#include <cstddef>
#include <utility>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/stoch_simd.hpp"
#include "indicators/stoch.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::stoch_frames {

using indicators::stoch::Periods;
using indicators::stoch::State;

// The part of both frame descriptions that does not depend on how the
// periods arrive (shared by all assets, or one set per lane).
struct Description {
  static constexpr std::size_t inputs = indicators::stoch::kInputs, options = indicators::stoch::kOptions,
                               outputs = 2;
  using LaneState = State;
  using IndicatorState = indicators::stoch::IndicatorState;

  // A lane's windows reach k_period bars back for its rescans; its lines
  // end at its last bar with the lengths of the one-series call.
  static frames::Layout<2> layout(const Periods& p, std::size_t length, indicator_types::OptionalOutputs) {
    const auto [k_len, d_len] = indicators::stoch::output_length(length, p);
    frames::Layout<2> l{.warm_up = p.warm_up(), .lookback = p.k_period, .lengths = {}};
    l.lengths[stoch_simd::kLineD] = d_len;
    l.lengths[stoch_simd::kLineK] = k_len;
    return l;
  }

  static State seed(const Periods& p, const indicator_types::Inputs<inputs>& in, const frames::Lines<2>& lines) {
    return State::init_state(in, p, lines[stoch_simd::kLineK]).state;
  }
};

// A frame's result in the indicator's line order.
inline types::Result<indicator_types::BatchCalculation<indicators::stoch::IndicatorState>> in_output_order(
    types::Result<indicator_types::BatchCalculation<indicators::stoch::IndicatorState>> r) {
  if (r)
    for (indicator_types::Outputs& lines : r->outputs) std::swap(lines[stoch_simd::kLineD], lines[stoch_simd::kLineK]);
  return r;
}

}  // namespace orvik::indicators::simd_indicators::stoch_frames
