/*
 * Runs the Klinger oscillator over several assets in lanes of doubles. The frame checks the data
 * and options, then leaves layout, seeding and the final state to kvo_simd, so that those rules
 * live in one place. The driver only forwards the lanes to the kernel.
 */
#include "indicators/kvo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/kvo_simd.hpp"

namespace orvik::indicators::simd_indicators::by_asset::kvo {

namespace core = indicators::kvo;
using Lane = kvo_simd::Lane<double>;
using kvo_simd::Counts;

namespace {

// Every lane carries its factor pairs: nothing is shared.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<road_train::NoParams, K>) const {
    // The kernel receives no settings, so whatever depends on the two periods must already be in
    // each lane when seeding ends.
    kvo_simd::run_assets<K>(in, out, states);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 4, options = 2, outputs = 3;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Settings = Counts;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<4, N>& assets, const std::array<double, 2>& options,
                                       indicator_types::OptionalOutputs) {
    // The required length is worked out from the raw options, before they are known to be valid,
    // so an asset that fails here hides an options error.
    if (auto ok = frames::each_valid(assets, core::min_length(options)); !ok) return types::fail(ok.error());
    if (!core::valid_options(options)) return types::fail(types::IndicatorError::InvalidOptions);
    // Converted only once the options have passed, so layout and seed work from valid counts.
    return Counts{common::to_count(options[0]), common::to_count(options[1])};
  }
  static frames::Layout<3> layout(const Settings& c, std::size_t length, indicator_types::OptionalOutputs flags) {
    return kvo_simd::layout(c, length, flags);
  }
  static Lane seed(const Settings& c, const indicator_types::Inputs<4>& in, const frames::Lines<3>& lines) {
    return kvo_simd::seed(c, in, lines);
  }
  static Driver driver(const Settings&, indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Settings&, const indicator_types::Inputs<4>&, Lane&& s) {
    return kvo_simd::state(s);
  }
};

}  // namespace

using KvoDriver = Driver;

ORVIK_DEFINE_BY_ASSETS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_asset::kvo
