#pragma once
// Floor pivot levels of the newest window: from the highest high and the
// lowest low of the last `period` bars and the last close, one set of seven
// levels (s3, s2, s1, pp, r1, r2, r3) in one series, not a series over time.
// The state keeps the last period - 1 bars of each input so that a later
// block again yields the levels of the newest `period` bars.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicator_types.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::pivotpoint {

constexpr std::size_t kInputs = 3;  // high, low, close
constexpr std::size_t kOptions = 1;  // period
constexpr std::size_t kLevels = 7;

struct IndicatorState {
  std::vector<double> high;   // the last period - 1 highs, oldest first
  std::vector<double> low;    // the last period - 1 lows
  std::vector<double> close;  // the last period - 1 closes
  std::uint64_t period = 0;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: the streaming step reads the last
  // `period` bars of the stored windows followed by the new ones, so the
  // period must be at least 1 and every window must hold period - 1 values.
  std::optional<std::string> validate() const;

  bool operator==(const IndicatorState&) const = default;
  ORVIK_JSON_RECORD(IndicatorState, high, low, close, period)
};

// The levels of the last `period` bars of equally long high, low and close
// (at least `period` >= 1 bars; the callers guarantee it), the pivot taken from
// the last close.
indicator_types::Outputs process(std::span<const double> high, std::span<const double> low,
                                 std::span<const double> close, std::uint64_t period);

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::pivotpoint
