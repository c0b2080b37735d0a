#pragma once
// Candlestick pattern recognition: every bar after the warm-up is
// classified, matched against the constant pattern register and confirmed by
// the patterns' price tests; the result per bar is absent or the list of
// patterns it completes. Unlike the numeric indicators it takes a forecast
// filter instead of an optional-output selection, and its state has its own
// streaming call.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "candle_indicators/candle_patterns.hpp"
#include "candle_indicators/pattern_test.hpp"
#include "common.hpp"
#include "indicator_types.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::candlestick {

using candle_indicators::candle_patterns::CandlePattern;

// One bar's patterns: absent, or a non-empty list in matching order.
using Patterns = std::optional<std::vector<CandlePattern>>;
using Results = std::vector<Patterns>;

// The forecast filter: a ForecastType value 0-5, or this for every pattern.
inline constexpr std::uint8_t kAllForecasts = candle_indicators::types::kAllForecasts;

struct IndicatorState {
  candle_indicators::pattern_test::State state;
  // The last five bars of each input, oldest first.
  std::vector<double> open, high, low, close;

  // Keeps copies of the last five values of each series (each holds at least five).
  static IndicatorState make(candle_indicators::pattern_test::State state, const indicator_types::Inputs<4>& inputs);

  // The patterns of the new bars, one entry per bar; an empty batch is
  // NotEnoughData and series of unequal length InvalidInputs, with the state
  // untouched. The filter may differ from call to call.
  types::Result<Results> batch_indicator(const indicator_types::Inputs<4>& inputs,
                                         std::uint8_t filter = kAllForecasts);

  // A saved state is outside input: the streaming step pairs the new bars
  // with five kept bars and a full window of five words.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, open, high, low, close)
};

struct Calculation {
  Results results;  // one entry per bar from M + 5 on
  IndicatorState state;
};

constexpr std::size_t kInputs = 4;
constexpr std::size_t kOptions = 3;

// Options: candle period, trend period, trend signal period (each >= 1).
types::Result<Calculation> indicator(const indicator_types::Inputs<4>& inputs, const std::array<double, 3>& options,
                                     std::uint8_t filter = kAllForecasts);

// max(cp, tp + tsp) + 6 over the options as counts, saturating.
constexpr std::uint64_t min_data(std::uint64_t cp, std::uint64_t tp, std::uint64_t tsp) {
  const std::uint64_t sum = common::sat_add(tp, tsp);
  return common::sat_add(cp > sum ? cp : sum, 6);
}

// Runs bars s .. open.size() - 1 through the one-bar update and the matcher,
// writing out[t - s]. s >= 1; the other series at least as long as open.
void cycle(std::span<const double> open, std::span<const double> high, std::span<const double> low,
           std::span<const double> close, std::size_t s, candle_indicators::pattern_test::State& state,
           std::span<Patterns> out, std::uint8_t filter);

}  // namespace orvik::indicators::candlestick
