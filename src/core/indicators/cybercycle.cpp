/*
 * Computes a recursive cycle value for each price, with the cycle of the bar before as its
 * trigger. Six prices first pass through warm_up, which fills both rings and leaves two short
 * cycles as the feedback; from bar 6 on the full step takes over. run steps a local copy of the
 * state over a span and settles it back, and the first calculation and later batches both go
 * through it.
 */
#include "indicators/cybercycle.hpp"

#include <cmath>
#include <vector>

#include "fault.hpp"
#include "indicators/output_lines.hpp"

namespace orvik::indicators::cybercycle {

using types::IndicatorError;

// α = 0.5 gives u = 0.75 and v = 0.5, so (0.5625, 1.0, 0.25). The third is returned positive;
// weights negates it for the step.
Multipliers multipliers(double alpha) {
  const double u = 1.0 + alpha * -0.5;
  const double v = 1.0 + alpha * -1.0;
  return {u * u, 2.0 * v, v * v};
}

void State::warm_up(double x) {
  price_buf.push(x);
  // x has just been pushed and is ago(1), so the earlier prices start at ago(2). The ring first
  // holds four at bar 3, so bars 3, 4 and 5 push one smoothed price each, just enough to fill
  // smooth_buf. Prices 1, 2, 3, 4 give (10 + 5) / 6 = 2.5.
  if (price_buf.count == 4) {
    const double p1 = price_buf.ago(2), p2 = price_buf.ago(3), p3 = price_buf.ago(4);
    smooth_buf.push((std::fma(p1, 2.0, x) + std::fma(p2, 2.0, p3)) * 0.16666666666666666);
  }
  if (price_buf.count >= 3) {
    const double p1 = price_buf.ago(2), p2 = price_buf.ago(3);
    // The shift comes before cycle_prev is overwritten. After bar 5 the two fields hold the short
    // cycles of bars 5 and 4, which the full step of bar 6 feeds back.
    cycle_prev2 = cycle_prev;
    cycle_prev = ((x - (p1 + p1)) + p2) * 0.25;
  }
}

Running<double> State::running() const {
  return {ring_buffer::fixed_single_buffer::aged_window::load(price_buf),
          ring_buffer::fixed_single_buffer::aged_window::load(smooth_buf), cycle_prev, cycle_prev2};
}

void State::settle(const Running<double>& r, std::uint64_t bars) {
  ring_buffer::fixed_single_buffer::aged_window::store(r.price_buf, price_buf, bars);
  ring_buffer::fixed_single_buffer::aged_window::store(r.smooth_buf, smooth_buf, bars);
  cycle_prev = r.cycle_prev;
  cycle_prev2 = r.cycle_prev2;
}

// The loop works on a local running form: stores to the lines may alias the
// members, and a ring indexed by its position would keep it in memory.
void State::run(std::span<const double> x, const Weights<double>& weights, std::span<double> out,
                std::span<double> trigger) {
  const Weights<double> w = weights;
  Running<double> s = running();
  double t = 0.0;
  // Emptiness is tested once, outside the loops. Without a trigger line the step still writes t,
  // which is then dropped.
  if (trigger.empty()) {
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = step(s, x[i], w, t);
  } else {
    for (std::size_t i = 0; i < x.size(); ++i) {
      out[i] = step(s, x[i], w, t);
      trigger[i] = t;
    }
  }
  settle(s, x.size());
}

State State::seed_warmup(std::span<const double> prices) {
  ORVIK_ASSERT(prices.size() >= kWarmUp, "cyber cycle warm-up needs six prices");
  State s;
  for (std::size_t i = 0; i < kWarmUp; ++i) s.warm_up(prices[i]);
  return s;
}

State State::init_state(std::span<const double> prices, const Multipliers& m, std::span<double> out,
                        std::span<double> trigger) {
  ORVIK_ASSERT(prices.size() > kWarmUp && !out.empty(), "cyber cycle seeding needs seven prices and a cell");
  State s = seed_warmup(prices);
  // Bar 6 runs as a span of one bar, so it takes the same path as the bars after it. first(1)
  // needs at least one element, hence the empty trigger is passed on as it is.
  s.run(prices.subspan(kWarmUp, 1), weights(m), out.first(1), trigger.empty() ? trigger : trigger.first(1));
  return s;
}

std::optional<std::string> State::validate() const {
  if (price_buf.count != 4 || smooth_buf.count != 3)
    return "cyber cycle rings must be full (price_buf count 4, smooth_buf count 3), found " +
           std::to_string(price_buf.count) + " and " + std::to_string(smooth_buf.count);
  return std::nullopt;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // A NaN α passes "α ≤ 0 or α ≥ 1" and would give NaN cycles and a state
  // that cannot be read back, reported as a result: it is refused.
  if (!valid_alpha(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::span<const double> x = inputs[0];
  if (x.size() < kMinData) return types::fail(IndicatorError::NotEnoughData);

  // At least 1 after the length check. Ten prices give 4 cells: init_state fills cell 0 from bar
  // 6, and run fills cells 1 to 3 from bars 7 to 9.
  const std::size_t n = x.size() - State::kWarmUp;
  indicator_types::Line out(n);
  indicator_types::Line trigger(indicator_types::selected(flags, 0) ? n : 0);
  const Multipliers m = multipliers(options[0]);
  State s = State::init_state(x, m, out, trigger);
  // subspan(1) of an empty line would start past its end, so an unselected trigger becomes an
  // empty span.
  s.run(x.subspan(kMinData), weights(m), std::span<double>(out).subspan(1),
        trigger.empty() ? std::span<double>() : std::span<double>(trigger).subspan(1));

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  // Pushed even when empty, so the outputs are two lines whatever the flags.
  result.outputs.push_back(std::move(trigger));
  result.state = {m, s};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return output_lines::stream<1>(inputs, flags, [&](const indicator_types::Inputs<1>& in, indicator_types::Outputs& out) {
    state.run(in[0], weights(multipliers), out[0], out[1]);
  });
}

}  // namespace orvik::indicators::cybercycle
