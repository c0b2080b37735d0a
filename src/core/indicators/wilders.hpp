#pragma once
// Wilder's smoothing: an exponential average seeded with the plain mean of
// the first n values, carrying (n − 1)/n of the previous value. Its
// `multipliers` pair has the reverse roles of the EMA pair: the first element
// carries the previous value, the second weights the new one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "indicator_types.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::wilders {

// (m0, m1): m0 = (n − 1)/n carries the previous value, m1 = 1 − m0 (by
// subtraction, not 1/n) weights the new one.
using Multipliers = std::pair<double, double>;

Multipliers multipliers(std::uint64_t n);

// The mean of the first min(len, n) values, added left to right from `zero`
// and divided by n. The one-series form starts from −0.0 (so an all −0.0
// seed stays −0.0); the multi-asset frame starts from +0.0.
double mean(std::span<const double> x, std::uint64_t n, double zero);

// (seed, m0, m1) from the first n values, summed from −0.0.
std::tuple<double, double, double> init_state(std::span<const double> x, std::uint64_t n);

struct IndicatorState {
  Multipliers multipliers;
  double wilders = 0.0;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing.
  ORVIK_JSON_RECORD(IndicatorState, multipliers, wilders)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::wilders
