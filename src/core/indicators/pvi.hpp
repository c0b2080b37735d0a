#pragma once
// Positive volume index: an index from 1000 that follows the close's relative
// change on the bars whose volume rose against the previous bar's, and holds
// on every other bar. No options; seeded from bar 0, so n bars give n − 1
// values.
#include <array>
#include <cstddef>
#include <optional>

#include "indicator_types.hpp"
#include "indicators/volume_index.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::pvi {

inline constexpr auto kMoves = volume_index::Moves::OnRisingVolume;

struct IndicatorState {
  double pvi = volume_index::kStart;  // the last output; a calculation starts it at 1000
  double close = 0.0;  // the close of the last bar taken in
  double volume = 0.0;  // the volume of the last bar taken in

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step indexes by nothing, and a zero
  // close divides as IEEE says on every path (a NaN or an infinity read back
  // carries on as it would have).
  ORVIK_JSON_RECORD(IndicatorState, pvi, close, volume)
};

constexpr std::size_t kInputs = 2;  // close, volume
constexpr std::size_t kOptions = 0;
constexpr std::size_t kMinData = volume_index::kMinData;

// The flags are ignored: pvi has no optional output.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 0>& options = {},
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::pvi
