#include "indicators/marketfi.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cumulative_frames.hpp"
#include "indicators/simd_indicators/marketfi_simd.hpp"
#include "indicators/simd_indicators/one_series_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::marketfi {

namespace core = indicators::marketfi;

namespace {

// Nothing is carried: every asset starts at its first bar with the empty
// state.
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

// The lane engine's driver: each group of assets a pair at a time.
using MarketfiDriver = Frame::Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

// Each asset's one-series call, whose loop takes four bars to an
// instruction: the path the Python form takes.
ORVIK_DECLARE_BY_ASSETS_AS(core, indicator_by_assets_one_series)
ORVIK_DEFINE_EACH_BY_ASSETS_AS(core, indicator_by_assets_one_series)

}  // namespace orvik::indicators::simd_indicators::by_asset::marketfi
