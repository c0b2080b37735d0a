#pragma once
// Wilder's average directional movement rating: the mean of the current ADX
// and the ADX of p − 1 bars earlier, over the ADX running state and a ring of
// its last p − 1 values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "indicator_types.hpp"
#include "indicators/adx.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::adxr {

using Multipliers = adx::Multipliers;
using Ring = ring_buffer::single_buffer::generic_buffer::Buffer<double>;

// (old + a) × 0.5: the rating of a bar whose ADX is a, old being the ADX of
// p − 1 bars earlier (over doubles and lanes alike).
template <class T>
inline T rating(const T& old, const T& a) {
  return (old + a) * 0.5;
}

struct State {
  adx::State adx_state;
  Ring buffer;  // the ADX of the last p − 1 bars; slot `index` holds the oldest

  // The warm-up over bars 0 .. 3p − 4: the ADX warm-up, then p − 2 ADX bars
  // whose values fill the ring after the seed. adx_out (n − 2p + 1 cells from
  // bar 2p − 1), dx_out, atr_out (n − p from bar p) and tr_out (n − 1 from
  // bar 1) take their warm-up cells unless empty. Needs 2 <= p and 3p − 2 bars.
  static State init_state(std::span<const double> high, std::span<const double> low,
                          std::span<const double> close, std::uint64_t p, std::span<double> adx_out,
                          std::span<double> dx_out, std::span<double> atr_out, std::span<double> tr_out);

  ORVIK_JSON_RECORD(State, adx_state, buffer)
};

struct IndicatorState {
  State state;
  Multipliers multipliers;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads and writes the ring's slot `index` in a ring of
  // `capacity` slots.
  std::optional<std::string> validate() const {
    if (!state.buffer.is_valid_ring())
      return "adxr ring must hold capacity >= 1 slots with its positions below the capacity";
    return std::nullopt;
  }

  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

// A period count of 1 would leave a ring of no slot: periods below 2 are
// refused like those below 1 (NaN included).
bool valid_period(double period);

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 1;

// Inputs high, low, close; options [period]; flags 0 .. 3 select adx, dx,
// atr, tr. Outputs [adxr: n − 3p + 3 values; adx: n − 2p + 1 or empty;
// dx, atr: n − p or empty; tr: n − 1 or empty]. A period below 2 or NaN is
// InvalidOptions, fewer than 3p − 2 highs (saturating) NotEnoughData,
// unequal series InvalidInputs.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// 3p − 2, wrapping as the Python min_data answers it.
constexpr std::uint64_t min_data(std::uint64_t period) { return 3 * period - 2; }

// The shortest series a period count accepts: 3p − 2, saturating.
std::uint64_t min_length(std::uint64_t p);

}  // namespace orvik::indicators::adxr
