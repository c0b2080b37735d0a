#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/ichimoku_frames.hpp"
#include "indicators/simd_indicators/ichimoku_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ichimoku {

namespace core = indicators::ichimoku;
using indicator_types::OptionalOutputs;

namespace {

// The lookbacks every lane shares: s - 1, L - 1, 2L - 1.
struct IchimokuDriver {
  ichimoku_simd::Lookbacks lookbacks;

  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<ichimoku_simd::Lane<double>, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    ichimoku_simd::run<K>(in, out, states, [this](std::size_t) { return lookbacks; },
                          ichimoku_simd::kRescans);
  }
};

struct Frame : ichimoku_frames::Lines {
  using Settings = core::Periods;

  // Every asset's lengths, in the caller's order, before the options.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<inputs, N>& assets, const std::array<double, options>& o,
                                       OptionalOutputs) {
    if (auto ok = frames::each_valid(assets, core::min_length(o[1])); !ok) return types::fail(ok.error());
    if (!core::valid_options(o[0], o[1])) return types::fail(types::IndicatorError::InvalidOptions);
    return core::make_periods(common::to_count(o[0]), common::to_count(o[1]));
  }

  static IchimokuDriver driver(const Settings& p, OptionalOutputs) { return {ichimoku_simd::lookbacks_of(p)}; }
};

}  // namespace

ORVIK_DEFINE_EXTREME_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::ichimoku
