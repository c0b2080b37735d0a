#pragma once
// Dispatch from a pattern to its price test.
#include <cstddef>
#include <span>

#include "candle_indicators/candle_patterns.hpp"
#include "candle_indicators/registry.hpp"

namespace orvik::candle_indicators::pattern_test {
struct State;
}

namespace orvik::candle_indicators::generated_registry {

// Whether bars t - k .. t pass the price rule of `pattern` (k its bar count);
// `candles` are the words of those bars, oldest first. Reads the state's fast
// close average and its range and body averages before bar t.
bool calc(candle_patterns::CandlePattern pattern, const registry::Prices& prices, std::size_t t,
          const pattern_test::State& state, std::span<const registry::CandleBits> candles);

}  // namespace orvik::candle_indicators::generated_registry
