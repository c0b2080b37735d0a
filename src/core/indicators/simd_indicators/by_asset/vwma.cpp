/*
 * Computes the volume-weighted moving average of several assets in lanes, two input series per
 * asset. The period is the frame's whole settings value: the check produces it and the driver
 * passes it to vwma_simd for the lanes.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vwma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/vwma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vwma {

namespace core = indicators::vwma;
using Lane = vwma_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  std::uint64_t period;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // run takes the period as a function of the lane index; the lanes share one here, so the index
    // is dropped.
    vwma_simd::run<K>(in, out, states, [&](std::size_t) { return period; });
  }
};

struct Frame : vwma_simd::Lines {
  using Settings = std::uint64_t;  // the period

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<2, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    // An asset needs one bar more than the period, so period 20 asks for 21. The addition
    // saturates because a plain one would wrap the largest count to 0, and a required length of 0
    // would turn no asset away.
    if (auto ok = frames::each_valid(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    // valid_period also turns NaN away, which would count as an empty window.
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
  static Driver driver(Settings p, indicator_types::OptionalOutputs) { return {p}; }
};

}  // namespace

using VwmaDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::vwma
