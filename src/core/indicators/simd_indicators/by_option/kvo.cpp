#include "indicators/simd_indicators/by_option/kvo.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/kvo_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::kvo {

namespace core = indicators::kvo;
using Lane = kvo_simd::Lane<double>;
using kvo_simd::Counts;

namespace {

// The counts of one option set; its factor pairs travel in its lane.
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Counts, K>) const {
    kvo_simd::run_options<K>(in, out, states);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 4, options = 2, outputs = 3;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = Counts;

  static std::uint64_t min_length(const std::array<double, 2>& set) { return core::min_length(set); }
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) {
    return {common::to_count(set[0]), common::to_count(set[1])};
  }
  static frames::Layout<3> layout(const Params& c, std::size_t length, indicator_types::OptionalOutputs flags) {
    return kvo_simd::layout(c, length, flags);
  }
  static Lane seed(const Params& c, const indicator_types::Inputs<4>& in, const frames::Lines<3>& lines) {
    return kvo_simd::seed(c, in, lines);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params&, const indicator_types::Inputs<4>&, Lane&& s) {
    return kvo_simd::state(s);
  }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::kvo
