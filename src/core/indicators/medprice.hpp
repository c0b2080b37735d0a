#pragma once
// Median price: the midpoint of a bar's high and low.
// No window, no options, no running state.
#include <array>
#include <optional>

#include "indicator_types.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::medprice {

constexpr std::size_t kInputs = 2;  // high, low
constexpr std::size_t kOptions = 0;

// The value of one bar, each operation in the order written (nothing is
// reassociated, so the rounding is fixed).
inline double value(double high, double low) { return (high + low) * 0.5; }

// Empty: saved and read as the JSON literal null.
struct IndicatorState {
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);
  bool operator==(const IndicatorState&) const = default;
  ORVIK_JSON_UNIT_RECORD(IndicatorState)
};

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::medprice
