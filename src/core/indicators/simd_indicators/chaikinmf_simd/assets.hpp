#pragma once
// Chaikin money flow of several assets in lanes, a pair of lanes per pass.
// Each lane keeps the history of its (money-flow volume, volume) pairs, its
// ring's oldest first and then a block's pairs, and the lanes step over
// their histories as the option-set lanes step over theirs
// (shared_flow_history::advance_each), each lane's sums taken afresh where
// the one-series sums are (window_watch.hpp). Every lane rounds as the
// one-series step, so outputs and sums are bit for bit those of the
// one-series call, and each ring goes back in its own phase.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/chaikinmf_simd/options.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/shared_flow_history.hpp"

namespace orvik::indicators::simd_indicators::chaikinmf_simd::assets {

using State = chaikinmf::IndicatorState;

// The lane record the group's lanes walk (shared_flow_history::walk), over
// K lanes.
template <std::size_t K>
using SimdState = shared_flow_history::Lane<Lanes<K>>;

// K lanes of one period over `run` bars, the cmf of every bar into `out`.
template <std::size_t K>
void advance(State* const* states, const ad_simd::LaneBars* bars, double* const* out, std::size_t run) {
  for (std::size_t j = 0; j < K; ++j)
    ORVIK_ASSERT(states[j]->buffer.capacity == states[0]->buffer.capacity,
                 "chaikinmf lanes of one group hold windows of different lengths");
  shared_flow_history::advance_each<options::Flow, K>(states, bars, out, run,
                                                      [](std::size_t, const options::Flow&, std::size_t, std::size_t) {});
}

// What the shared frames use (money_flow_frames.hpp).
struct Kernel {
  using IndicatorState = indicators::chaikinmf::IndicatorState;
  static constexpr std::size_t outputs = 1;
  static constexpr const char* kWithoutSeries = "chaikinmf lane without its four input series";
  static constexpr const char* kWithoutOptions = "chaikinmf lane without its option set";
  static constexpr auto min_length = indicators::chaikinmf::min_length;
  static constexpr auto valid_options = indicators::chaikinmf::valid_options;
  static std::array<std::size_t, 1> lengths(std::size_t length, std::uint64_t p, indicator_types::OptionalOutputs) {
    return {length - p};
  }
  static IndicatorState seed(const indicator_types::Inputs<4>& in, std::uint64_t p,
                             const std::array<std::span<double>, 1>&) {
    return IndicatorState::init_state(in, p);
  }
  template <std::size_t K>
  static void advance(State* const* states, const ad_simd::LaneBars* bars, const lane_walk::LineList<K, 1>& lines,
                      std::size_t run) {
    std::array<double*, K> cells;
    for (std::size_t j = 0; j < K; ++j) cells[j] = lines[j][0];
    assets::advance<K>(states, bars, cells.data(), run);
  }
};

}  // namespace orvik::indicators::simd_indicators::chaikinmf_simd::assets
