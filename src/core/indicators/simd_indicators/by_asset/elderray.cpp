/*
 * Computes Elder-ray for several assets in lanes, built on the single-EMA frame. Frame supplies
 * its own checks, layout, seeding and saved state to take high, low and close, while the lane
 * state stays the EMA stage; Driver hands those stages to the Elder-ray kernel.
 */
#include "indicators/elderray.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/by_asset/ema.hpp"
#include "indicators/simd_indicators/elderray_simd.hpp"
#include "indicators/simd_indicators/exponential_frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::elderray {

namespace core = indicators::elderray;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<ema_simd::Stage<double>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    elderray_simd::run<K>(in, out, states);
  }
};

// The EMA frame with Elder-ray's three series and lines.
struct Frame
    : exponential_frames::SingleAssetsFrame<core::IndicatorState, indicators::ema::multipliers, false, Driver> {
  static constexpr std::size_t inputs = 3, outputs = 3;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<3, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    // NaN and periods below 1 count as 0 here, so the length rule still runs and asks for 1 bar:
    // an empty asset fails on length, a one-bar asset only at the period test.
    const std::uint64_t p = common::to_count(options[0]);
    // Saturating, since p + 1 could wrap to 0 at the largest count and let any length through.
    if (auto ok = frames::each_valid(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
  static frames::Layout<3> layout(Settings p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return elderray_simd::layout(p, length, flags);
  }
  // The EMA's own warm-up over the closes, every asset's in one pass.
  template <std::size_t N>
  static std::array<LaneState, N> seed_lanes(Settings p, const frames::Assets<3, N>& assets) {
    return lanes_of(p, by_asset::ema::init_state<N>(frames::series_of(assets, 2), p).values);
  }
  // Only the EMA value carries over from bar to bar; bull and bear are not saved.
  static IndicatorState state(Settings p, const indicator_types::Inputs<3>&, LaneState&& s) {
    return {indicators::ema::multipliers(p), s.value};
  }
};

}  // namespace

using ElderRayDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::elderray
