/*
 * Keeps a ring of the last p exponential averages of the bar range and turns each new average into
 * a percent change against the one p bars earlier. The first calculation seeds the ring over 2p −
 * 1 bars, runs cycle over the rest and returns the ring with its multipliers. batch_indicator runs
 * the same cycle on that saved ring, so later bars continue from the last one seen.
 */
#include "indicators/cvi.hpp"

#include <algorithm>
#include <vector>

#include "fault.hpp"
#include "indicators/output_lines.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::cvi {

using types::IndicatorError;

Buffer<double> init_state(std::span<const double> high, std::span<const double> low, std::uint64_t p) {
  ORVIK_ASSERT(p >= 1, "Chaikin volatility seeded with a period of 0");
  Buffer<double> ring = Buffer<double>::new_ring(p);
  const auto [alpha, beta] = ema::multipliers(p);
  // For p = 3 and a long series this is 5 bars: e(0) .. e(4) are pushed and the ring is left with
  // e(2), e(3), e(4). p >= 1 keeps the subtraction from going below 0.
  const std::uint64_t bars = std::min<std::uint64_t>(std::min(high.size(), low.size()), common::sat_mul(p, 2) - 1);
  double e = 0.0;
  for (std::uint64_t t = 0; t < bars; ++t) {
    const double r = range(high[t], low[t]);
    if (t == 0) e = r;  // e(−1) = r(0)
    e = ema::smooth(e, beta, r, alpha);
    ring.push(e);
  }
  return ring;
}

void cycle(std::span<const double> high, std::span<const double> low, std::span<double> out, Buffer<double>& ring,
           const ema::Multipliers& m) {
  // Flattened (fma_chain), its steps inlined.
  numeric::fma_chain::flattened([&] {
    const auto [alpha, beta] = m;
    double* vals = ring.vals.data();
    const std::uint64_t cap = ring.capacity;
    std::uint64_t index = ring.index, prev = ring.prev_idx;
    // The recursion resumes from the newest average, which sits at prev_idx.
    double e = vals[prev];
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The slot must be read here, before the next line overwrites it with the new average. For p
      // = 3 the first bar after the seed is bar 5, and the slot holds e(2).
      out[i] = step(e, range(high[i], low[i]), vals[index], price_unit(high[i]), alpha, beta);
      vals[index] = e;
      prev = index;
      if (++index == cap) index = 0;
    }
    ring.index = index;
    ring.prev_idx = prev;
  });
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would count as a ring of 0 slots.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(options)); !ok)
    return types::fail(ok.error());
  const std::uint64_t p = common::to_count(options[0]);
  const auto& [high, low] = inputs;
  const std::size_t warm = 2 * p - 1;  // below n: the length check asked for at least 2p bars

  // Period 2.5 over 5 bars gives p = 2 and warm = 3, so 2 values, for bars 3 and 4.
  indicator_types::Line out(high.size() - warm);
  Buffer<double> ring = init_state(high, low, p);
  const ema::Multipliers m = ema::multipliers(p);
  cycle(high.subspan(warm), low.subspan(warm), out, ring, m);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = {std::move(ring), m};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  return output_lines::stream_one(inputs, [&](const indicator_types::Inputs<kInputs>& in, std::span<double> out) {
    cycle(in[0], in[1], out, state, multiplier);
  });
}

std::optional<std::string> IndicatorState::validate() const {
  return state.ring_fault("state");
}

}  // namespace orvik::indicators::cvi
