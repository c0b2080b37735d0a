#pragma once
// Adaptive MESA sine wave: the sine wave's transform taken over exactly one
// dominant cycle, whose length the embedded homodyne discriminator measures
// on the same bars, with factors from the fixed tables of msw. Nothing of
// the transform is kept: each bar sums its own window afresh.
//
// The homodyne step is shared with the lanes (written over the number type
// and the arctangent, homodynediscriminator.hpp); the rest of a bar is one
// lane's own work (its window length, window and row), so the lanes run it
// lane by lane with this very code, the C library's atan and sine-cosine
// included.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "indicators/msw.hpp"
#include "json/json.hpp"
#include "ring_buffer/fixed_single_buffer/mirror_buffer.hpp"
#include "types.hpp"

namespace orvik::indicators::adaptivemsw {

namespace hd = homodynediscriminator;
using PriceBuffer = ring_buffer::fixed_single_buffer::mirror_buffer::FixedMirrorBuffer<double, msw::kTableWidth>;

// Bars the seeding consumes; it also computes the last of them.
inline constexpr std::size_t kWarmUp = hd::kWarmUp + 1;

// sine, lead_sine and the optional dc_period (empty when not selected).
using Lines = std::array<std::span<double>, 3>;

struct State {
  hd::State hd;
  PriceBuffer price_buf;  // the last prices, at most 50, oldest first in `view`

  // The state after prices 0 .. 22 (at least 23 values); bar 22's values go
  // to cell 0 of every non-empty line.
  static State init_state(std::span<const double> prices, const Lines& lines);

  // A saved state is outside input: a bar reads the last w >= 6 values of
  // the view below `count`, and every state past its warm-up holds at least
  // 23 prices. (The embedded homodyne state checks its own rings.)
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(State, hd, price_buf)
};

// The window length of a bar: sp + 0.5 truncated (NaN and negatives 0,
// saturating), at least 6, and else at most m, the prices recorded.
inline std::size_t window_length(double sp, std::uint64_t m) {
  const std::uint64_t l = common::to_count(sp + 0.5);
  return l < msw::kShortestCycle ? msw::kShortestCycle : static_cast<std::size_t>(std::min(l, m));
}

// The part of a bar after the homodyne step, on one series: record x, take
// the window of one dominant cycle sp, its transform over the table row of
// that length, the phase (under the window's bands, msw::bands_of),
// the sine and the lead sine. A NaN sp (no dominant cycle after a price
// that was not finite) gives NaN, not a window of six.
inline msw::Bar sine_wave(PriceBuffer& buf, double x, double sp) {
  buf.push(x);
  const std::uint64_t m = std::min<std::uint64_t>(buf.count, PriceBuffer::capacity);
  const std::size_t w = window_length(sp, m);
  const std::size_t row = w - msw::kShortestCycle;
  const double* window = buf.view.data() + (buf.count - w);
  const msw::Sums s =
      msw::blocked_sums(msw::MSW_COS_TWIDDLES()[row].data(), msw::MSW_SIN_TWIDDLES()[row].data(), window, w);
  const msw::Bands b = msw::bands_of(window, w);
  return msw::outputs(msw::phase<double>(s.re, s.im, b.flat, b.zero, hd::LibmAtan{}) + (sp - sp));
}

// One bar on the one-series path.
inline msw::Bar step(State& s, double x) {
  hd::step<double>(s.hd, x, hd::LibmAtan{});
  return sine_wave(s.price_buf, x, s.hd.smooth_period);
}

// Steps `s` over every price, writing cell i of every non-empty line, the
// leads within their bounds (msw::bound).
void cycle(std::span<const double> prices, State& s, const Lines& lines);

struct IndicatorState {
  State state;

  // sine, lead_sine and, when flag 0 is set, dc_period for the new bars.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  ORVIK_JSON_RECORD(IndicatorState, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 0;

constexpr std::uint64_t min_data() { return kWarmUp; }

// sine, lead_sine and dc_period for bars 22 .. n − 1.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 0>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::adaptivemsw
