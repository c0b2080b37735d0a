#pragma once
// Average price: the mean of a bar's open, high, low and close.
// No window, no options, no running state.
#include <array>
#include <optional>

#include "indicator_types.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::avgprice {

constexpr std::size_t kInputs = 4;  // open, high, low, close
constexpr std::size_t kOptions = 0;

// The value of one bar, each operation in the order written (nothing is
// reassociated, so the rounding is fixed).
inline double value(double open, double high, double low, double close) {
  return (((open + high) + low) + close) * 0.25;
}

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

}  // namespace orvik::indicators::avgprice
