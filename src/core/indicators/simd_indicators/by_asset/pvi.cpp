/*
 * Computes the positive volume index of several assets in lanes. Seed gives the state after bar 0,
 * Kernel describes how one bar moves that state, and the shared cumulative frame joins the two and
 * is run by frames::by_assets.
 */
#include "indicators/simd_indicators/by_asset/pvi.hpp"

#include "indicators/simd_indicators/cumulative_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_asset::pvi {

namespace core = indicators::pvi;

namespace {

struct Kernel {
  using State = core::IndicatorState;
  static constexpr std::size_t inputs = 2, outputs = 1;  // close, volume; pvi
  // This order is the order of carry in step: 0 is pvi, 1 the close, 2 the volume. Change both
  // together, or the values land in the wrong fields.
  static constexpr std::array fields{&State::pvi, &State::close, &State::volume};
  template <class T>
  static void step(std::array<T, 3>& carry, const std::array<T, 2>& bar, std::array<T, 1>& out) {
    // One step serves whatever T the lanes use; core::kMoves is the compile-time argument that
    // fits the shared volume-index step to this indicator.
    out[0] = volume_index::step<core::kMoves>(carry[0], carry[1], carry[2], bar[0], bar[1]);
  }
};

// Bar 0 only gives the first previous close and volume.
struct Seed {
  static core::IndicatorState seed(const indicator_types::Inputs<2>& in) {
    return {.pvi = volume_index::kStart, .close = in[0][0], .volume = in[1][0]};
  }
  // One cell fewer than bars, in line with the final 1 given to the Frame alias.
  static std::array<std::size_t, 1> lengths(std::size_t bars, indicator_types::OptionalOutputs) { return {bars - 1}; }
};

using Frame = cumulative_lanes::Frame<Kernel, Seed, core::kMinData, 1>;

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<2>, N>& inputs, const std::array<double, 0>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_PVI_BY_ASSETS(N)                                                                            \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<2>, N>&, const std::array<double, 0>&,                     \
      indicator_types::OptionalOutputs);
ORVIK_PVI_BY_ASSETS(2)
ORVIK_PVI_BY_ASSETS(4)
ORVIK_PVI_BY_ASSETS(8)
ORVIK_PVI_BY_ASSETS(16)
#undef ORVIK_PVI_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::pvi
