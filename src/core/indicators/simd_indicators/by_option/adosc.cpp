#include "indicators/simd_indicators/by_option/adosc.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/adosc_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_option::adosc {

namespace core = indicators::adosc;
using Lane = adosc_simd::LaneState;

namespace {

// The counts of one option set; its factor pairs travel in its lane.
struct SetCounts {
  std::uint64_t short_count;
  std::uint64_t long_count;
};

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<SetCounts, K>) const {
    adosc_simd::run<K, true>(in, out, states);
  }
};

struct Frame {
  static constexpr std::size_t inputs = 4, options = 2, outputs = 4;
  using LaneState = Lane;
  using IndicatorState = core::IndicatorState;
  using Params = SetCounts;

  static std::uint64_t min_length(const std::array<double, 2>& set) { return common::to_count(set[1]); }
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) {
    return {common::to_count(set[0]), common::to_count(set[1])};
  }
  static frames::Layout<4> layout(const Params& p, std::size_t length, indicator_types::OptionalOutputs flags) {
    return adosc_simd::layout(p.short_count, p.long_count, length, flags);
  }
  static Lane seed(const Params& p, const indicator_types::Inputs<4>& in, const frames::Lines<4>& lines) {
    return adosc_simd::seed(p.short_count, p.long_count, in, lines);
  }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
  static IndicatorState state(const Params&, const indicator_types::Inputs<4>&, Lane&& s) { return s; }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::adosc
