#pragma once
// Parabolic stop and reverse: a stop that trails the price from below in an
// up trend and from above in a down trend, closing in on the trend's extreme
// by an acceleration factor that grows with every strictly new extreme, and
// that changes side when a bar crosses it. A bar needs only the state and the
// two bars before it, so the saved state keeps two highs and two lows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::psar {

constexpr std::size_t kInputs = 2;   // high, low
constexpr std::size_t kOptions = 2;  // acceleration_factor, max_acceleration_factor

using Options = std::pair<double, double>;  // (af, max_af)

struct State {
  double psar = 0.0;     // the stop of the last bar (its output value)
  double extream = 0.0;  // the trend's extreme: highest high up, lowest low down (the saved form's spelling)
  double accel = 0.0;    // the acceleration factor, af .. max_af
  bool uptrend = false;

  // The state of bar 0: the trend is up when bar 1's high + low is at least
  // bar 0's (a NaN makes it down), the stop on bar 0's far side, the extreme
  // on its near side.
  static State start(double high0, double low0, double high1, double low1, double af);

  // One bar: its high and low, and the two bars before it (at the first bar,
  // the missing bar two back is given as the largest finite double for lows
  // and the lowest for highs, so that it never decides). Returns the bar's
  // value.
  double step(double high, double low, double prev_high, double prev_low, double prev2_high, double prev2_low,
              const Options& options);

  ORVIK_JSON_RECORD(State, psar, extream, accel, uptrend)
};

struct IndicatorState {
  State state;
  std::vector<double> high;  // the last two highs, older first
  std::vector<double> low;   // the last two lows, older first
  Options options;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: a bar reads the two kept bars before
  // it, so `high` and `low` must hold exactly two values each.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, high, low, options)
};

// Inputs high, low; options [af, max_af]; the flags are not read (there is no
// optional output). af at or below 0, or at or above max_af, is
// InvalidOptions (a NaN passes both); fewer than 2 bars NotEnoughData;
// unequal series InvalidInputs. One output of n − 1 values, bars 1 .. n − 1.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

constexpr std::uint64_t min_data() { return 2; }

}  // namespace orvik::indicators::psar
