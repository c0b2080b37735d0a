#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wad.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "common.hpp"
#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/simd_indicators/wad_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wad {

namespace core = indicators::wad;

namespace {

// The lane state is the one-series state; bar 0 only gives the first
// previous close.
struct Kernel {
  template <class>
  using Lane = core::IndicatorState;
  using IndicatorState = core::IndicatorState;
  static constexpr std::size_t inputs = core::kInputs, outputs = 1, min_data = core::kMinData, warm_up = 1;

  static IndicatorState seed(const indicator_types::Inputs<3>& in) { return {.prev_close = in[2][0], .wad = 0.0}; }
  static std::array<std::size_t, 1> lengths(std::size_t bars, indicator_types::OptionalOutputs) { return {bars - 1}; }
  static IndicatorState state(IndicatorState&& s) { return s; }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<IndicatorState, K> states) {
    wad_simd::run<K>(in, out, states);
  }
};

using Frame = cumulative_frames::Frame<Kernel>;

// Assets walked side by side: one pair. With two pairs the walk's pointers
// to their series outnumber the registers.
constexpr std::size_t kGroup = 2;

}  // namespace

// The lane engine's driver: each group of assets a pair at a time.
using WadDriver = Frame::Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_in_pairs)

// Each asset checked as its one-series call checks it, the first failure in
// the caller's order deciding; then the assets a group at a time, over the
// bars they all have, and each longer one alone over the rest of its own.
// A lane steps as the one-series call does, so outputs and states are its.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets_in_pairs(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs, const std::array<double, core::kOptions>&,
    indicator_types::OptionalOutputs) {
  for (const auto& a : inputs)
    if (auto ok = common::validate_inputs(std::span<const common::Series>(a), core::kMinData); !ok)
      return types::fail(ok.error());
  indicator_types::BatchCalculation<core::IndicatorState> result;
  result.outputs.resize(N);
  result.states.resize(N);
  std::array<core::Track, N> tracks;
  for (std::size_t i = 0; i < N; ++i) {
    const auto& [high, low, close] = inputs[i];
    result.outputs[i].emplace_back(high.size() - 1);
    result.states[i] = {.prev_close = close[0], .wad = 0.0};
    tracks[i] = {high.data(), low.data(), close.data(), result.outputs[i][0].data(), &result.states[i]};
  }
  constexpr std::size_t K = std::min(N, kGroup);
  for (std::size_t g = 0; g < N; g += K) {
    std::array<core::Track, K> group;
    std::copy_n(tracks.begin() + std::ptrdiff_t(g), K, group.begin());
    std::size_t shared = inputs[g][0].size();
    for (std::size_t j = 1; j < K; ++j) shared = std::min(shared, inputs[g + j][0].size());
    core::walk<K>(group, 1, shared);
    for (std::size_t j = 0; j < K; ++j) {
      core::Track rest = group[j];
      rest.out += shared - 1;
      core::walk<1>({rest}, shared, inputs[g + j][0].size());
    }
  }
  return result;
}

ORVIK_INSTANTIATE_BY_ASSETS_AS(core, indicator_by_assets_in_pairs)

}  // namespace orvik::indicators::simd_indicators::by_asset::wad
