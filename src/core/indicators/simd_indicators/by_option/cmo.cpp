#include "indicators/cmo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/cmo_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"

namespace orvik::indicators::simd_indicators::by_option::cmo {

namespace core = indicators::cmo;
using Lane = cmo_simd::Lane<double>;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<std::uint64_t, K> params) const {
    cmo_simd::run<K>(in, out, states, [&](std::size_t j) { return *params[j]; });
  }
};

struct Frame : cmo_simd::Lines {
  using Params = std::uint64_t;  // the period count

  static std::uint64_t min_length(const std::array<double, 1>& set) { return period_checks::min_length(set[0], 2); }
  static types::Result<void> check(const std::array<double, 1>& set) { return period_checks::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::cmo
