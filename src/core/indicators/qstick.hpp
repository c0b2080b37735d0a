#pragma once
// QStick: the average of the bodies (close − open) of the last `period` bars,
// carried as a running sum of bodies times 1 / period, taken afresh from the
// window where a body far larger than the rest has left it (window_watch.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::qstick {

struct IndicatorState {
  std::vector<double> open;   // the last `period` opens, oldest first
  std::vector<double> close;  // the last `period` closes, oldest first
  std::uint64_t period = 0;
  double sum = 0.0;         // carries the rounding of every update since the seed
  double multiplier = 0.0;  // 1.0 / period, used as stored
  window_watch::Watch watch;  // what the sum took in since it was last taken afresh

  // `open` and `close` become copies of the last `period` values of each series.
  static IndicatorState make(std::span<const double> open, std::span<const double> close, std::uint64_t period,
                             double sum, double multiplier, const window_watch::Watch& watch);

  // Inputs: open, then close.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: each new bar reads the leaving body
  // `period` places back from both windows.
  std::optional<std::string> validate() const;
  // A state saved without a watch: the window's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, open, close, period, sum, multiplier, watch)
};

constexpr std::size_t kInputs = 2;
constexpr std::size_t kOptions = 1;

// Inputs: open, then close (of the same length).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<2>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// period + 1, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

}  // namespace orvik::indicators::qstick
