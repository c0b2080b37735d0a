#include "indicators/simd_indicators/by_asset/vwap.hpp"

#include "indicators/simd_indicators/cumulative_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vwap {

namespace core = indicators::vwap;

namespace {

struct Kernel {
  using State = core::IndicatorState;
  static constexpr std::size_t inputs = 4, outputs = 2;  // high, low, close, volume; vwap, typprice
  static constexpr std::array fields{&State::pv_sum, &State::vol_sum};
  template <class T>
  static void step(std::array<T, 2>& carry, const std::array<T, 4>& bar, std::array<T, 2>& out) {
    out[1] = core::typical_price(bar[0], bar[1], bar[2]);
    out[0] = core::step(carry[0], carry[1], out[1], bar[3]);
  }
};

// Every asset starts from zero sums at its own first bar.
struct Seed {
  static core::IndicatorState seed(const indicator_types::Inputs<4>&) { return {}; }
  static std::array<std::size_t, 2> lengths(std::size_t bars, indicator_types::OptionalOutputs flags) {
    return {bars, indicator_types::selected(flags, 0) ? bars : 0};
  }
};

using Frame = cumulative_lanes::Frame<Kernel, Seed, core::kMinData, 0>;

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<4>, N>& inputs, const std::array<double, 0>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_VWAP_BY_ASSETS(N)                                                                           \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<4>, N>&, const std::array<double, 0>&,                     \
      indicator_types::OptionalOutputs);
ORVIK_VWAP_BY_ASSETS(2)
ORVIK_VWAP_BY_ASSETS(4)
ORVIK_VWAP_BY_ASSETS(8)
ORVIK_VWAP_BY_ASSETS(16)
#undef ORVIK_VWAP_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::vwap
