/*
 * Computes the triangular moving average of several assets in lanes. The check turns the period
 * into one set of weights, which serves as the frame's settings and is then held by the driver for
 * the lanes to share.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trima.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/trima_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trima {

namespace core = indicators::trima;
using Lane = trima_simd::Lane<double>;

namespace {

struct Driver {
  core::Weights weights;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // The explicit reference return type matters: without it the lambda would return by value and
    // copy the weights on each call. The reference stays valid because the driver outlives the
    // run.
    trima_simd::run<K>(in, out, states, [&](std::size_t) -> const core::Weights& { return weights; });
  }
};

struct Frame : trima_simd::Lines {
  using Settings = core::Weights;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, core::min_data(p)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would count as period 0: no window at all.
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    // Weights are built last, once lengths and period have both passed, so p is at least 1 here.
    return core::Weights::of(p);
  }
  static auto driver(const Settings& w, indicator_types::OptionalOutputs) { return Driver{w}; }
};

}  // namespace

using TrimaDriver = frames::AssetsDriverOf<Frame>;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::trima
