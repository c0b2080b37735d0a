/*
 * Runs one series under several three-value option sets. Frame turns a set into Params and Driver
 * lets the kernel look them up by lane, while the base vidya_simd::Lines serves as the common
 * ground for the frame.
 */
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vidya.hpp"

#include "indicators/simd_indicators/vidya_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::vidya {

namespace core = indicators::vidya;
using Lane = vidya_simd::Lane<double>;
using Params = vidya_simd::Params;

namespace {

struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<Lane, K> states,
                road_train::LaneParams<Params, K> params) const {
    vidya_simd::run<K>(in, out, states, [&](std::size_t j) -> const Params& { return *params[j]; });
  }
};

// The series must serve the longest set before any option is judged.
struct Frame : vidya_simd::Lines {
  using Params = vidya::Params;

  // Only set[1], the long period, decides how many bars are needed. It is converted before
  // check_options has judged the set, so the result may come from an option that is refused later.
  static std::uint64_t min_length(const std::array<double, 3>& set) { return common::to_count(set[1]); }
  static types::Result<void> check(const std::array<double, 3>& set) { return core::check_options(set); }
  static Params params(const std::array<double, 3>& set) { return vidya_simd::params_of(set); }
  static Driver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

using VidyaDriver = Driver;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::vidya
