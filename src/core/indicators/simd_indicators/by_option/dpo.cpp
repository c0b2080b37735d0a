#include "indicators/dpo.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/dpo_simd.hpp"
#include "indicators/simd_indicators/period_checks.hpp"

namespace orvik::indicators::simd_indicators::by_option::dpo {

namespace core = indicators::dpo;
using Lane = dpo_simd::Lane<double>;
using Params = dpo_simd::Params;

namespace {

struct Driver {
  static constexpr bool by_pairs = true;
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Params, K> params) const {
    dpo_simd::run<K>(in, out, states, [&](std::size_t j) -> const Params& { return *params[j]; });
  }
};

struct Frame : dpo_simd::Lines {
  using Params = dpo::Params;

  static std::uint64_t min_length(const std::array<double, 1>& set) { return period_checks::min_length(set[0], 1); }
  static types::Result<void> check(const std::array<double, 1>& set) { return period_checks::valid(set[0]); }
  static Params params(const std::array<double, 1>& set) { return Params::of(common::to_count(set[0])); }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::dpo
