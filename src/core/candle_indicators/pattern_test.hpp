#pragma once
// The recogniser's running state: four exponential averages that say what a
// normal candle looks like and where the trend points, the trend flag, and
// the classification words of the last five bars. `update` advances it by
// one bar and classifies that bar; `State::init` warms it up.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "candle_indicators/registry.hpp"
#include "json/json.hpp"
#include "ring_buffer/fixed_single_buffer/mirror_buffer.hpp"

namespace orvik::candle_indicators::pattern_test {

using registry::CandleBits;
using Window = ring_buffer::fixed_single_buffer::mirror_buffer::FixedMirrorBuffer<CandleBits, 5>;

struct EmaState {
  // [0] range (high - low) and [1] body (|open - close|) over the candle
  // period, [2] fast close over the trend period, [3] slow close over trend
  // period + trend signal period.
  std::array<double, 4> ema{};
  std::array<std::array<double, 4>, 2> multipliers{};  // [0][i] = a of ema[i], [1][i] = 1 - a
  double ema_line = 0.0;  // ema[0] before the newest bar
  double ema_body = 0.0;  // ema[1] before the newest bar

  ORVIK_JSON_RECORD(EmaState, ema, multipliers, ema_line, ema_body)
  // The saved form of this record is strict about its keys and lenient about
  // repeats.
  static constexpr bool json_reject_unknown = true;
  static constexpr bool json_object_only = true;
  static constexpr bool json_later_key_wins = true;
};

struct PatternTest {
  Window bars;              // the words of the last five bars, oldest first in the view
  bool last_trend = false;  // fast close average above the slow one

  ORVIK_JSON_RECORD(PatternTest, bars, last_trend)
};

struct State {
  EmaState ema_state;
  PatternTest pattern_test;

  // Seeds with bar 0, warms the averages up to bar M - 1 (M = max(cp, tp +
  // tsp)) and fully updates bars M .. M + 4, so that the window holds their
  // five words. Each series must hold at least M + 5 bars.
  static State init(std::span<const double> open, std::span<const double> high, std::span<const double> low,
                    std::span<const double> close, std::uint64_t cp, std::uint64_t tp, std::uint64_t tsp);

  ORVIK_JSON_RECORD(State, ema_state, pattern_test)
};

// The one-bar update of bar t >= 1: averages, trend flag, the bar's word
// (against the averages before this bar) pushed into the window.
void update(State& state, const registry::Prices& prices, std::size_t t);

// The classification word of one bar; `ema_line` and `ema_body` are the
// averages before the bar.
CandleBits build_word(double open, double high, double low, double close, double prev_close, double ema_line,
                      double ema_body, bool up_trend);

}  // namespace orvik::candle_indicators::pattern_test
