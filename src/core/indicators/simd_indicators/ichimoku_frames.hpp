#pragma once
// The checks of ichimoku over any lanes, and what its frame descriptions
// (frames.hpp) share but for the driver, the settings and the lane state. A
// lane's setting is its periods record; it is warmed up on the one-series
// path (State::init_state over bars 0 .. 2L - 2, which writes the first
// conversion and base cells), and the kernels start at bar 2L - 1, the first
// cell of both leading spans. Over option sets a lane's state is the lane
// record of its tracker pairs (`seed`), over assets the State itself
// (`warm_up`, by_asset/ichimoku.hpp).
#include <algorithm>
#include <array>
#include <cstddef>

#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/ichimoku_simd.hpp"

namespace orvik::indicators::simd_indicators::ichimoku_frames {

namespace core = indicators::ichimoku;
using indicator_types::Inputs;
using indicator_types::OptionalOutputs;

enum Line : std::size_t { kConversion, kBase, kSpanA, kSpanB, kLagging };

// One option set's checks: the series against the long period's 3L, then
// the options.
struct Checks {
  static std::uint64_t min_length(const std::array<double, core::kOptions>& set) { return core::min_length(set[1]); }
  static types::Result<void> check(const std::array<double, core::kOptions>& set) {
    if (!core::valid_options(set[0], set[1])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
};

struct Lines : Checks {
  static constexpr std::size_t inputs = core::kInputs, options = core::kOptions, outputs = core::kOutputs;
  using LaneState = ichimoku_simd::Lane<double>;
  using IndicatorState = core::IndicatorState;

  // Leading span A is the reference line: the kernels write every one of
  // its cells, and the last cells of every longer line (the lagging copy's
  // are written by the seeding and never touched by a kernel).
  static frames::Layout<outputs> layout(const core::Periods& p, std::size_t n, OptionalOutputs flags) {
    const std::uint64_t s = core::short_window(p).first, l = core::medium_window(p).first,
                        kl = core::long_window(p).second;
    return {.warm_up = kl,
            .lookback = kl,
            .lengths = {n - s + 1, n - l + 1, n - kl, n - kl, indicator_types::selected(flags, 0) ? n : 0},
            .reference = kSpanA,
            .seeded = 0};
  }

  // The lagging copy and the warm-up, which writes the first conversion and
  // base cells.
  static core::State warm_up(const core::Periods& p, const Inputs<inputs>& in, const frames::Lines<outputs>& lines) {
    std::copy(in[2].begin(), in[2].begin() + static_cast<std::ptrdiff_t>(lines[kLagging].size()),
              lines[kLagging].begin());
    return core::State::init_state(in[0], in[1], p, lines[kConversion], lines[kBase], lines[kSpanA]);
  }

  static LaneState seed(const core::Periods& p, const Inputs<inputs>& in, const frames::Lines<outputs>& lines) {
    return ichimoku_simd::lane(warm_up(p, in, lines));
  }

  static IndicatorState state(const core::Periods& p, const Inputs<inputs>& in, LaneState&& s) {
    return IndicatorState::make(in[0], in[1], p, ichimoku_simd::state(s));
  }
};

}  // namespace orvik::indicators::simd_indicators::ichimoku_frames
