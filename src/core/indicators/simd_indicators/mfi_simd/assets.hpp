#pragma once
// The money flow index of several assets in lanes, a pair of lanes per pass.
// Each lane keeps the history of its (positive, negative) flows, its ring's
// oldest first and then a block's flows formed from its typical prices, and
// the lanes step over their histories as the option-set lanes step over
// theirs (shared_flow_history::advance_each: the sums moved by the
// difference, the ages of the newest flows, the floored quotient), each
// lane's sums taken afresh where the one-series sums are (window_watch.hpp).
// Every lane rounds as the one-series step, so outputs, sums and saved rings
// are bit for bit those of the one-series call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fault.hpp"
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/mfi_simd/options.hpp"
#include "indicators/simd_indicators/shared_flow_history.hpp"

namespace orvik::indicators::simd_indicators::mfi_simd::assets {

using State = mfi::IndicatorState;

// The lane record the group's lanes walk (shared_flow_history::walk), over
// K lanes.
template <std::size_t K>
using SimdState = shared_flow_history::Lane<Lanes<K>>;

// K lanes of one period over `run` bars: the index of every bar into `out`,
// its typical price into `tp_out` (null entries: not selected).
template <std::size_t K>
void advance(State* const* states, const ad_simd::LaneBars* bars, double* const* out, double* const* tp_out,
             std::size_t run) {
  for (std::size_t j = 0; j < K; ++j)
    ORVIK_ASSERT(states[j]->buffer.capacity == states[0]->buffer.capacity,
                 "mfi lanes of one group hold windows of different lengths");
  shared_flow_history::advance_each<options::Flow, K>(
      states, bars, out, run, [&](std::size_t j, const options::Flow& flow, std::size_t from, std::size_t n) {
        if (tp_out[j] != nullptr) std::memcpy(tp_out[j] + from, flow.tp.data(), n * sizeof(double));
      });
}

// What the shared frames use (money_flow_frames.hpp).
struct Kernel {
  using IndicatorState = indicators::mfi::IndicatorState;
  static constexpr std::size_t outputs = 2;
  static constexpr const char* kWithoutSeries = "mfi lane without its four input series";
  static constexpr const char* kWithoutOptions = "mfi lane without its option set";
  static constexpr auto min_length = indicators::mfi::min_length;
  static constexpr auto valid_options = indicators::mfi::valid_options;
  // The typical prices cover every bar, the warm-up's included.
  static std::array<std::size_t, 2> lengths(std::size_t length, std::uint64_t p, indicator_types::OptionalOutputs flags) {
    return {length - p, indicator_types::selected(flags, 0) ? length : 0};
  }
  static IndicatorState seed(const indicator_types::Inputs<4>& in, std::uint64_t p,
                             const std::array<std::span<double>, 2>& lines) {
    return IndicatorState::init_state(in, p, lines[1]);
  }
  template <std::size_t K>
  static void advance(State* const* states, const ad_simd::LaneBars* bars, const lane_walk::LineList<K, 2>& lines,
                      std::size_t run) {
    std::array<double*, K> cells, tp;
    for (std::size_t j = 0; j < K; ++j) {
      cells[j] = lines[j][0];
      tp[j] = lines[j][1];
    }
    assets::advance<K>(states, bars, cells.data(), tp.data(), run);
  }
};

}  // namespace orvik::indicators::simd_indicators::mfi_simd::assets
