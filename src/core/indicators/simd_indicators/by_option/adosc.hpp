#pragma once
// Chaikin oscillator of one series set under 2, 4, 8 or 16 option sets, each
// set in its own lane. Each set's warm-up (bars 0 .. L − 2) runs on the
// one-series path; from bar L − 1 on its line takes the lanes' accumulation
// (the product rounded before the addition, the one-series range guard), so
// values may differ from the one-series call in the last bits. The averages
// round as on the one-series path. A set's results depend neither on the
// number of sets nor on the others.
#include <array>
#include <cstddef>
#include <cstdint>

#include "indicator_types.hpp"
#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::by_option::adosc {

// One option set, precomputed once per call.
struct Params {
  std::uint64_t short_count;
  std::uint64_t long_count;
  indicators::adosc::Multipliers multipliers;  // the set's IndicatorState keeps these
};

// Everything a lane needs comes with its Params.
struct AdoscDriver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<indicators::adosc::State, K> states,
                road_train::LaneParams<Params, K> params) const;
};

// The series must be as long as the largest long count, and of one length,
// before any option set is judged; then the sets in the caller's order.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<indicators::adosc::IndicatorState>> indicator_by_options(
    const indicator_types::Inputs<4>& inputs, const std::array<std::array<double, 2>, N>& options,
    indicator_types::OptionalOutputs optional_outputs = std::nullopt);

#define ORVIK_ADOSC_BY_OPTIONS(N)                                                                         \
  extern template types::Result<indicator_types::BatchCalculation<indicators::adosc::IndicatorState>> \
  indicator_by_options<N>(const indicator_types::Inputs<4>&, const std::array<std::array<double, 2>, N>&,   \
                          indicator_types::OptionalOutputs);
ORVIK_ADOSC_BY_OPTIONS(2)
ORVIK_ADOSC_BY_OPTIONS(4)
ORVIK_ADOSC_BY_OPTIONS(8)
ORVIK_ADOSC_BY_OPTIONS(16)
#undef ORVIK_ADOSC_BY_OPTIONS

}  // namespace orvik::indicators::simd_indicators::by_option::adosc
