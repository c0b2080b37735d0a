#include "indicators/simd_indicators/by_asset/wad.hpp"

#include "indicators/simd_indicators/cumulative_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wad {

namespace core = indicators::wad;

namespace {

struct Kernel {
  using State = core::IndicatorState;
  static constexpr std::size_t inputs = 3, outputs = 1;  // high, low, close; wad
  static constexpr std::array fields{&State::prev_close, &State::wad};
  template <class T>
  static void step(std::array<T, 2>& carry, const std::array<T, 3>& bar, std::array<T, 1>& out) {
    out[0] = core::step(carry[0], carry[1], bar[0], bar[1], bar[2]);
  }
};

// Bar 0 only gives the first previous close; its high and low are never read.
struct Seed {
  static core::IndicatorState seed(const indicator_types::Inputs<3>& in) {
    return {.prev_close = in[2][0], .wad = 0.0};
  }
  static std::array<std::size_t, 1> lengths(std::size_t bars, indicator_types::OptionalOutputs) { return {bars - 1}; }
};

using Frame = cumulative_lanes::Frame<Kernel, Seed, core::kMinData, 1>;

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 0>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_WAD_BY_ASSETS(N)                                                                            \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 0>&,                     \
      indicator_types::OptionalOutputs);
ORVIK_WAD_BY_ASSETS(2)
ORVIK_WAD_BY_ASSETS(4)
ORVIK_WAD_BY_ASSETS(8)
ORVIK_WAD_BY_ASSETS(16)
#undef ORVIK_WAD_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::wad
