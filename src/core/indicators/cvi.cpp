#include "indicators/cvi.hpp"

#include <algorithm>
#include <vector>

#include "fault.hpp"

namespace orvik::indicators::cvi {

using types::IndicatorError;

Buffer<double> init_state(std::span<const double> high, std::span<const double> low, std::uint64_t p) {
  ORVIK_ASSERT(p >= 1, "Chaikin volatility seeded with a period of 0");
  Buffer<double> ring = Buffer<double>::new_ring(p);
  const auto [alpha, beta] = ema::multipliers(p);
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
  const auto [alpha, beta] = m;
  double* vals = ring.vals.data();
  const std::uint64_t cap = ring.capacity;
  std::uint64_t index = ring.index, prev = ring.prev_idx;
  double e = vals[prev];
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = step(e, range(high[i], low[i]), vals[index], alpha, beta);
    vals[index] = e;
    prev = index;
    if (++index == cap) index = 0;
  }
  ring.index = index;
  ring.prev_idx = prev;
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

  std::vector<double> out(high.size() - warm);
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
  if (auto ok = indicator_types::check_batch<kInputs>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs outputs(1);
  outputs[0].resize(inputs[0].size());
  cycle(inputs[0], inputs[1], outputs[0], state, multiplier);
  return outputs;
}

std::optional<std::string> IndicatorState::validate() const {
  if (!state.is_valid_ring())
    return "invalid state: `state` must be a ring of `capacity` >= 1 slots with its positions below it";
  return std::nullopt;
}

}  // namespace orvik::indicators::cvi
