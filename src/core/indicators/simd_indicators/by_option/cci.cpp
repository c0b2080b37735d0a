#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/cci_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::cci {

namespace core = indicators::cci;

namespace {

struct Frame : cci_simd::Lines {
  using Params = cci_simd::Lane;

  static std::uint64_t min_length(const std::array<double, options>& set) { return core::min_length(set); }
  static types::Result<void> check(const std::array<double, options>& set) {
    if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, options>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, 1.0 / static_cast<double>(p)};
  }
  static cci_simd::OptionsDriver driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

using CciDriver = frames::OptionsDriverOf<Frame>;

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::cci
