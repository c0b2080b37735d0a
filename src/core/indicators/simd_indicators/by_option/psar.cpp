#include "indicators/psar.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "common.hpp"
#include "indicators/simd_indicators/psar_simd.hpp"

namespace orvik::indicators::simd_indicators::by_option::psar {

namespace core = indicators::psar;

namespace {

struct Frame : psar_simd::Lines {
  using Params = core::Options;

  // As the one-series calls one set after the other: the first set's
  // options, then the series (its length, then equal lengths), then the
  // other sets' options.
  template <std::size_t N>
  static types::Result<void> check_all(const indicator_types::Inputs<2>& inputs,
                                       const frames::OptionSets<2, N>& sets, indicator_types::OptionalOutputs) {
    if (!core::valid_options(sets[0])) return types::fail(types::IndicatorError::InvalidOptions);
    if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), core::min_data()); !ok)
      return types::fail(ok.error());
    for (const auto& set : sets)
      if (!core::valid_options(set)) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 2>& set) { return {set[0], set[1]}; }
  static psar_simd::Driver<core::Options> driver(indicator_types::OptionalOutputs) { return {}; }
};

}  // namespace

ORVIK_DEFINE_BY_OPTIONS(core, Frame)

}  // namespace orvik::indicators::simd_indicators::by_option::psar
