/*
 * Computes the oscillator with its optional averages and line. A fresh calculation warms up over
 * bars 0 to L − 2 in init_state, then run produces values from bar L − 1 on; a streaming step
 * calls run alone, from the saved state. Output lines start at different bars, so each write is
 * placed by its bar number less the line's first bar.
 */
#include "indicators/adosc.hpp"

#include <vector>

#include "indicators/output_lines.hpp"

namespace orvik::indicators::adosc {

using types::IndicatorError;

namespace {

using Line = output_lines::FromBar;

// Bars `from` .. n − 1 of `bars`, each with the full step.
void run(State& s, const Multipliers& m, const indicator_types::Inputs<4>& bars, std::size_t from,
         std::span<double> adosc, std::size_t adosc_from, const Line& short_line, const Line& long_line,
         const Line& ad_line) {
  const auto& [high, low, close, volume] = bars;
  // A copy in registers: through `s` every field would be stored and
  // reloaded around each output written.
  State r = s;
  for (std::size_t i = from; i < high.size(); ++i) {
    adosc[i - adosc_from] = r.step(m, high[i], low[i], close[i], volume[i]);
    short_line.put(i, r.short_ema);
    long_line.put(i, r.long_ema);
    ad_line.put(i, r.ad);
  }
  // Without this store the caller's state would stay at the bar before the loop.
  s = r;
}

}  // namespace

State State::init_state(const indicator_types::Inputs<4>& inputs, std::uint64_t short_count,
                        std::uint64_t long_count, std::span<double> short_window, std::span<double> ad_window) {
  State s;
  // Options 1.0 and 1.5 both truncate to 1 and land here: there is no warm-up, and run takes bar 0
  // from the zero state.
  if (long_count <= 1) return s;
  const std::size_t n = inputs[0].size();
  // The window's first bar: 10 bars and 7 cells give bar 3. An empty window gives n, past every
  // bar.
  const Line short_line{short_window, n - short_window.size()};
  const Line ad_line{ad_window, n - ad_window.size()};
  const auto& [high, low, close, volume] = inputs;
  const Multipliers m = multipliers(short_count, long_count);

  // Bar 0 starts both averages at the line; no averaging step.
  s.ad = ad::accumulate(0.0, high[0], low[0], close[0], volume[0]);
  s.short_ema = s.long_ema = s.ad;
  short_line.put(0, s.short_ema);
  ad_line.put(0, s.ad);
  // Stops at bar L − 2, since bar L − 1 already has an oscillator value and belongs to run. For L
  // = 10 this covers bars 1 to 8.
  for (std::size_t i = 1; i + 1 < long_count; ++i) {
    s.step(m, high[i], low[i], close[i], volume[i]);
    short_line.put(i, s.short_ema);
    ad_line.put(i, s.ad);
  }
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t S = common::to_count(options[0]);
  const std::uint64_t L = common::to_count(options[1]);
  // Guarantees n ≥ L ≥ S, without which the unsigned lengths below would wrap.
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), L); !ok)
    return types::fail(ok.error());

  const std::size_t n = inputs[0].size();
  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& out = result.outputs;
  // For n = 100, S = 3 and L = 10 the lengths are 91, 97, 91 and 100.
  out = output_lines::stack_lines<3>(n - L + 1, {n - S, n - L + 1, n}, flags);

  const Multipliers m = multipliers(S, L);
  // The short average and the line have cells for warm-up bars, so they are passed here; the long
  // average starts at L − 1 and is filled by run alone.
  State s = State::init_state(inputs, S, L, out[1], out[3]);
  run(s, m, inputs, L - 1, out[0], L - 1, {out[1], S}, {out[2], L - 1}, {out[3], 0});
  // The factors are saved with the state because a streaming step receives no options.
  result.state = {m, s};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<4>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs out = output_lines::same_lines<3>(m, flags);
  // Past the warm-up each new bar has all four values, so every line starts at bar 0.
  run(state, multipliers, inputs, 0, out[0], 0, {out[1], 0}, {out[2], 0}, {out[3], 0});
  return out;
}

}  // namespace orvik::indicators::adosc
