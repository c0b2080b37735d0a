/*
 * Turns four price and volume series into a signed force per bar and outputs the difference
 * between a short and a long average of it. Seeding consumes the bars before the long count, and
 * the shared loop takes the rest. Later batches run that loop from bar 0 on the saved state, so
 * bars must arrive in order.
 */
#include "indicators/kvo.hpp"

#include <vector>

#include "indicators/output_lines.hpp"

namespace orvik::indicators::kvo {

using types::IndicatorError;

namespace {

using Line = output_lines::FromBar;

// Bars `from` .. n − 1 of `bars` with the full step; the oscillator of bar i
// into kvo[i − from].
// The state runs in a local copy, which no output cell can alias.
void run(State& state, const Multipliers& m, const indicator_types::Inputs<4>& bars, std::size_t from,
         std::span<double> kvo, const Line& short_line, const Line& long_line) {
  const auto& [high, low, close, volume] = bars;
  State s = state;
  for (std::size_t i = from; i < high.size(); ++i) {
    kvo[i - from] = s.step(m, high[i], low[i], close[i], volume[i]);
    // The step has already moved both averages, so these are bar i's values, matching the
    // oscillator cell above.
    short_line.put(i, s.short_ema);
    long_line.put(i, s.long_ema);
  }
  state = s;
}

}  // namespace

State State::init_state(const indicator_types::Inputs<4>& inputs, std::size_t main_cells, std::uint64_t short_count,
                        std::uint64_t long_count, std::span<double> short_window) {
  const auto& [high, low, close, volume] = inputs;
  const std::size_t n = high.size();
  // The main output has n − l cells, so this equals the long count l.
  const std::size_t warm_up = n - main_cells;
  State s;
  s.prev_hlc = (high[0] + low[0]) + close[0];
  s.prev_high = high[0];
  s.prev_low = low[0];
  // Options 1 and 1.5 both truncate to 1 and end here with averages of 0. Bar 1 then takes the
  // full step, where a count of 1 gives weight 1 and carry 0, so the zeros drop out.
  if (warm_up < 2) return s;

  const Line short_line{short_window, n - short_window.size()};
  // Bar 1's force starts both averages; no averaging step.
  s.short_ema = s.long_ema = s.force(high[1], low[1], close[1], volume[1]);
  short_line.put(1, s.short_ema);
  const Multipliers m = multipliers(short_count, long_count);
  for (std::size_t i = 2; i < warm_up; ++i) {
    s.step(m, high[i], low[i], close[i], volume[i]);
    short_line.put(i, s.short_ema);
  }
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_options(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t s = common::to_count(options[0]);
  const std::uint64_t l = common::to_count(options[1]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());

  const std::size_t n = inputs[0].size();
  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& out = result.outputs;
  out = output_lines::stack_lines<2>(n - l, {n - s, n - l}, flags);

  const Multipliers m = multipliers(s, l);
  State state = State::init_state(inputs, out[0].size(), s, l, out[1]);
  // With n = 10, s = 2 and l = 5, seeding has filled short cells 0 to 2, and this fills cells 3 to
  // 7.
  run(state, m, inputs, l, out[0], {out[1], s}, {out[2], l});
  result.state = {state, m};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  // Checked before the state moves, so a rejected batch leaves it as it was.
  if (auto ok = indicator_types::check_batch<4>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs out = output_lines::same_lines<2>(m, flags);
  run(state, multipliers, inputs, 0, out[0], {out[1], 0}, {out[2], 0});
  return out;
}

}  // namespace orvik::indicators::kvo
