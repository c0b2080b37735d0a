#include "indicators/marketfi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/simd_indicators/marketfi_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::marketfi {

namespace core = indicators::marketfi;

namespace {

// Nothing is carried: every asset starts at its first bar with the empty state.
struct Kernel {
  template <class T>
  using Lane = marketfi_simd::Lane<T>;
  using IndicatorState = core::IndicatorState;
  static constexpr std::size_t inputs = core::kInputs, outputs = 1, min_data = core::kMinData, warm_up = 0;

  static Lane<double> seed(const indicator_types::Inputs<3>&) { return {}; }
  static std::array<std::size_t, 1> lengths(std::size_t bars, indicator_types::OptionalOutputs) { return {bars}; }
  static IndicatorState state(Lane<double>&&) { return {}; }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane<double>, K> states) {
    marketfi_simd::run<K>(in, out, states);
  }
};

using Frame = cumulative_frames::Frame<Kernel>;

}  // namespace

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::marketfi
