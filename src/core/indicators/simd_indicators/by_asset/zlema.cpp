/*
 * Advances several assets under one period in lanes. The frame first checks the assets and turns
 * the period into settings, then builds a driver holding only the lag; the seeding and layout come
 * from the inherited Lines.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/zlema.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/zlema_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::zlema {

namespace core = indicators::zlema;
using Lane = zlema_simd::Lane<double>;

namespace {

struct Driver {
  // One lag serves every lane, so the callback below ignores its lane index.
  std::uint64_t lag;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    zlema_simd::run<K>(in, out, states, [&](std::size_t) { return lag; });
  }
};

struct Frame : zlema_simd::Lines {
  using Settings = zlema_simd::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    // The length test comes first, so an asset too short for the count is reported even when the
    // period itself is invalid. Settings are built only once both tests pass.
    if (auto ok = frames::each_long_enough(assets, core::min_length(p)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return Settings::of(p);
  }
  static Driver driver(const Settings& s, indicator_types::OptionalOutputs) { return {s.lag}; }
};

}  // namespace

using ZlemaDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::zlema
