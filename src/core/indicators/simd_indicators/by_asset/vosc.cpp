/*
 * Computes the volume oscillator for several volume series in lanes under one pair of periods. The
 * frame checks lengths and options and turns them into Periods; layout, seeding and the final
 * state are passed on to vosc_simd, while the driver steps the seeded lanes. The input series is
 * needed at both ends of a run, for the seed and again for the returned state.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vosc.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/vosc_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vosc {

namespace core = indicators::vosc;
using Lane = vosc_simd::Lane<double>;
using vosc_simd::Periods;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;  // each lane alone: no group of four compiled
  Periods periods;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    vosc_simd::run<K>(in, out, states);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 3;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Settings = Periods;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    // The needed length is worked out from the raw options, before they are validated, so
    // min_length has to cope with invalid ones. A short asset wins over a bad option.
    if (auto ok = frames::each_long_enough(assets, core::min_length(options)); !ok) return types::fail(ok.error());
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    // Converted after valid_options has passed, so the later steps can rely on both periods being
    // valid.
    return Periods{common::to_count(options[0]), common::to_count(options[1])};
  }
  static frames::Layout<3> layout(const Settings& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return vosc_simd::layout(p, length, flags);
  }
  static Lane seed(const Settings& p, const indicator_types::Inputs<1>& in, const frames::Lines<3>& lines) {
    return vosc_simd::seed(p, in[0], lines[1]);
  }
  static Driver driver(const Settings& p, indicator_types::OptionalOutputs) { return {p}; }
  static IndicatorState state(const Settings& p, const indicator_types::Inputs<1>& in, Lane&& s) {
    // Takes the series as well as the lane, so the caller's input must still be alive when the run
    // is over.
    return vosc_simd::state(p, in[0], s);
  }
};

}  // namespace

using VoscDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::vosc
