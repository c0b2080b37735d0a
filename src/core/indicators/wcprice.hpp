#pragma once
// Weighted close price: a bar's high, low and twice its close, averaged.
// No window, no options, no running state.
#include <array>
#include <cmath>
#include <optional>

#include "indicator_types.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::wcprice {

constexpr std::size_t kInputs = 3;  // high, low, close
constexpr std::size_t kOptions = 0;

// 2 * close + (high + low) is formed exactly and rounded once, so a close near
// the top of the double range does not overflow before the sum brings it back.
inline double value(double high, double low, double close) { return std::fma(close, 2.0, high + low) * 0.25; }

// The checks and the calculation, without a state: what indicator() and the
// streaming step both return.
types::Result<indicator_types::Outputs> process(const indicator_types::Inputs<kInputs>& inputs);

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

}  // namespace orvik::indicators::wcprice
