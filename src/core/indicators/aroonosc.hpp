#pragma once
// Aroon oscillator: aroon_up - aroon_down of the Aroon indicator (aroon.hpp),
// one subtraction of the two scores, from -100 to +100. It advances the same
// state with the same step; it seeds on the extremes of the first period
// bars instead of an expired seed (the same state at bar p on data without
// NaN), and can also return both Aroon lines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicator_types.hpp"
#include "indicators/aroon.hpp"
#include "types.hpp"

namespace orvik::indicators::aroonosc {

using aroon::State;
using aroon::kInputs;
using aroon::kOptions;

// Lines: aroonosc, then aroon_down (flag 0) and aroon_up (flag 1) when selected.
struct OscLines {
  static constexpr std::size_t outputs = 3;

  static State seed(std::span<const double> high, std::span<const double> low, std::uint64_t period) {
    return State::init_state(high, low, period);
  }
  static std::array<std::size_t, outputs> lengths(std::size_t bars, indicator_types::OptionalOutputs flags) {
    return {bars, indicator_types::selected(flags, 0) ? bars : 0, indicator_types::selected(flags, 1) ? bars : 0};
  }
  template <class Lines>
  static void write(Lines& lines, std::size_t i, const aroon::Score& down, const aroon::Score& up) {
    lines[0][i] = missing_bars::within(up.value - down.value, -100.0, 100.0);
    if (!lines[1].empty()) lines[1][i] = down.bounded;
    if (!lines[2].empty()) lines[2][i] = up.bounded;
  }
  template <class T>
  static std::array<T, outputs> values(const T& down, const T& up) {
    return {missing_bars::within(up - down, -100.0, 100.0), missing_bars::within(down, 0.0, 100.0),
            missing_bars::within(up, 0.0, 100.0)};
  }
  // The oscillator reads both series, each Aroon line its own.
  static void blank(const std::array<double*, outputs>& lines, const missing_bars::Gaps& low,
                    const missing_bars::Gaps& high) {
    if (lines[0] != nullptr) {
      high.blank(lines[0]);
      low.blank(lines[0]);
    }
    if (lines[1] != nullptr) low.blank(lines[1]);
    if (lines[2] != nullptr) high.blank(lines[2]);
  }
};

// The same record form as aroon's: each reads the other's saved text.
using IndicatorState = aroon::Record<OscLines>;

// Output order: aroonosc, aroon_down, aroon_up (unselected lines empty), each
// covering the last n - p bars. The checks and their order are aroon's.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<aroon::kInputs>& inputs, const std::array<double, aroon::kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::aroonosc

namespace orvik::indicators::aroon {
extern template struct Record<aroonosc::OscLines>;
}
