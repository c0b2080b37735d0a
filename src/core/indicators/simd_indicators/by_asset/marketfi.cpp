#include "indicators/simd_indicators/by_asset/marketfi.hpp"

#include "indicators/simd_indicators/cumulative_lanes.hpp"

namespace orvik::indicators::simd_indicators::by_asset::marketfi {

namespace core = indicators::marketfi;

namespace {

struct Kernel {
  using State = core::IndicatorState;
  static constexpr std::size_t inputs = 3, outputs = 1;  // high, low, volume; marketfi
  static constexpr std::array<double State::*, 0> fields{};
  template <class T>
  static void step(std::array<T, 0>&, const std::array<T, 3>& bar, std::array<T, 1>& out) {
    out[0] = core::Member::value(bar[0], bar[1], bar[2]);
  }
};

// Nothing is carried: every asset starts at its first bar with the empty state.
struct Seed {
  static core::IndicatorState seed(const indicator_types::Inputs<3>&) { return {}; }
  static std::array<std::size_t, 1> lengths(std::size_t bars, indicator_types::OptionalOutputs) { return {bars}; }
};

using Frame = cumulative_lanes::Frame<Kernel, Seed, core::kMinData, 0>;

}  // namespace

template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<3>, N>& inputs, const std::array<double, 0>& options,
    indicator_types::OptionalOutputs optional_outputs) {
  return frames::by_assets<Frame, N>(inputs, options, optional_outputs);
}

#define ORVIK_MARKETFI_BY_ASSETS(N)                                                                       \
  template types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets<N>( \
      const std::array<indicator_types::Inputs<3>, N>&, const std::array<double, 0>&,                     \
      indicator_types::OptionalOutputs);
ORVIK_MARKETFI_BY_ASSETS(2)
ORVIK_MARKETFI_BY_ASSETS(4)
ORVIK_MARKETFI_BY_ASSETS(8)
ORVIK_MARKETFI_BY_ASSETS(16)
#undef ORVIK_MARKETFI_BY_ASSETS

}  // namespace orvik::indicators::simd_indicators::by_asset::marketfi
