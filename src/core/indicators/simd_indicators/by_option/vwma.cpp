/*
 * Computes a volume-weighted mean under several periods, with the bare period count as the lane
 * parameter. Frame adds the length rule, the period check and the driver to vwma_simd::Lines, and
 * Driver hands the kernel a lookup from lane to period.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vwma.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/vwma_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vwma {

namespace core = indicators::vwma;
using Lane = vwma_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  static constexpr bool whole_lanes = true;  // a lane alone is the one-series loop
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    vwma_simd::run<K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

struct Frame : vwma_simd::Lines {
  using Params = std::uint64_t;  // the period count

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    // One bar more than the window is needed: a period of 20 asks for 21. The saturating add
    // matters for a count at the top of the range, where a plain + 1 would wrap to 0 and let a
    // series of any length pass.
    return common::sat_add(common::to_count(set[0]), 1);
  }
  // valid_period also turns NaN away, which would count as an empty window.
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

using VwmaDriver = Driver;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::vwma
