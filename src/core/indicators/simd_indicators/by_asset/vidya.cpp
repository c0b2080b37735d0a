/*
 * Computes the variable index dynamic average of several assets in lanes. The check reduces the
 * three options to one Params value, which the driver keeps and shows to the lanes by reference.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vidya.hpp"

#include "indicators/simd_indicators/vidya_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vidya {

namespace core = indicators::vidya;
using Lane = vidya_simd::Lane<double>;
using Params = vidya_simd::Params;

namespace {

struct Driver {
  Params params;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // The spelled-out return type keeps this a reference to the driver's member; a deduced one
    // would copy the parameters on each call.
    vidya_simd::run<K>(in, out, states, [&](std::size_t) -> const Params& { return params; });
  }
};

struct Frame : vidya_simd::Lines {
  using Settings = Params;

  // Every asset's length before the options.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 3>& options,
                                       indicator_types::OptionalOutputs) {
    // The count in options[1] alone sets the length an asset needs. A short asset with invalid
    // options therefore reports the length error.
    if (auto ok = frames::each_long_enough(assets, common::to_count(options[1])); !ok) return types::fail(ok.error());
    if (auto ok = core::check_options(options); !ok) return types::fail(ok.error());
    return vidya_simd::params_of(options);
  }
  static Driver driver(const Settings& p, indicator_types::OptionalOutputs) { return {p}; }
};

}  // namespace

using VidyaDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::vidya
