#pragma once
// True range volatility: an exponential average of the true range, compared
// in percent with its own value `period` bars earlier (Chaikin volatility's
// arithmetic on the true range instead of the bar's own range). The averages
// wait in a ring of `period` slots.
//
// With period 1 the warm-up pushes nothing: the ring keeps count 0 while its
// one slot, 0.0 at first, holds the newest average from the first bar on;
// the first value compares with that 0.0, no range (+∞, or 0 on a zero true
// range), in every form.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/cvi.hpp"
#include "indicators/ema.hpp"
#include "indicators/tr.hpp"
#include "json/json.hpp"
#include "ring_buffer/single_buffer/generic_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::trvi {

using ring_buffer::single_buffer::generic_buffer::Buffer;

constexpr std::size_t kInputs = 3;   // high, low, close
constexpr std::size_t kOptions = 1;  // period
enum Line : std::size_t { kTrvi = 0, kTr = 1, kEma = 2 };

// One bar from its true range: the average takes it in and is compared with
// `old`, the average `period` bars back; `unit` is cvi::price_unit of the
// bar's close.
template <class T>
inline T step(T& e, const T& tr, const T& old, const T& unit, const T& a, const T& b) {
  e = ema::smooth(e, b, tr, a);
  return cvi::change(e, old, unit);
}

struct State {
  Buffer<double> buffer;  // the last `capacity` averages
  double prev_close = 0.0;

  // Over bars 0 .. 2p − 2 of the series (at least 2p − 1 bars, p >= 1):
  // prev_close starts at close[0], bars 1 .. 2p − 2 push their averages, the
  // first starting from its own true range. The true range and average of
  // bar j go to tr_out and ema_out where those lines (each empty or of its
  // final length, ending at the last bar of the series) have a cell for it.
  static State init_state(const indicator_types::Inputs<kInputs>& inputs, std::uint64_t p, std::span<double> tr_out,
                          std::span<double> ema_out);

  // The step reads and writes the slots at `index` and `prev_idx` and wraps
  // at `capacity`: the ring must hold `capacity` >= 1 slots with both
  // positions below it and `count` at most it (count 0 is a period-1 ring).
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(State, buffer, prev_close)
};

// Advances the state over a run of bars (each series at least trvi_out.size()
// long), writing bar i's value to trvi_out[i]. tr_out and ema_out are empty
// or end with the run's last bar; a line shorter than the run has no cell
// for its first bars.
void cycle(const indicator_types::Inputs<kInputs>& bars, State& s, const ema::Multipliers& m,
           std::span<double> trvi_out, std::span<double> tr_out, std::span<double> ema_out);

struct IndicatorState {
  State state;
  ema::Multipliers multiplier;  // (a, b): a weights the true range, b the previous average

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  ORVIK_JSON_RECORD(IndicatorState, state, multiplier)
};

// The shortest accepted series: the doubled period truncated with
// saturation (period 2.5 needs 5 bars, while p is 2).
inline std::uint64_t min_length(const std::array<double, kOptions>& options) {
  return common::to_count(options[0] + options[0]);
}

// Final lengths of the three lines over n >= 2p bars: trvi n − 2p + 1 (bars
// 2p − 1 ..), tr n − 1 (bars 1 ..), ema n − p − 1 (bars p + 1 ..), the
// optional ones 0 unless selected. At p = 1 ema is one shorter than trvi.
std::array<std::size_t, 3> lengths(std::size_t n, std::uint64_t p, indicator_types::OptionalOutputs flags);

// Inputs high, low, close; options [period]; flag 0 selects tr, flag 1 ema.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<kInputs>& inputs, const std::array<double, kOptions>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::trvi
