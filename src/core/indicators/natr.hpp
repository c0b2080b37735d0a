#pragma once
// Normalised average true range: Wilder's average true range as a percentage
// of the bar's close. It runs on the average true range's own State, seeding
// and factors, so its `atr` output is the atr indicator's, bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "indicator_types.hpp"
#include "indicators/atr.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::natr {

// atr / close × 100, the quotient rounded first. No guard: a close of 0
// gives the IEEE infinity (or NaN), as the bar's value.
template <class T>
inline T normalise(const T& atr, const T& close) {
  return (atr / close) * 100.0;
}

// Advances `s` over the bars (each series as long as natr_out): natr_out[i]
// and, where not empty, atr_out[i] and tr_out[i] take bar i's values.
void cycle_natr(const indicator_types::Inputs<3>& bars, std::span<double> natr_out, std::span<double> atr_out,
                std::span<double> tr_out, atr::State& s, double t, double a);

struct IndicatorState {
  atr::State state;
  atr::Multipliers multipliers;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The form of atr's IndicatorState, so either reads the other's text.
  // Nothing to check after reading: the step indexes by nothing and divides
  // only by closes.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 1;

// Inputs high, low, close; options [period]; flag 0 selects `atr`, flag 1
// `tr`. Outputs [natr: n − p values, atr: n − p or empty, tr: n − 1 or empty].
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::natr
