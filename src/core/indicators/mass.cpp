#include "indicators/mass.hpp"

#include <vector>

#include "fault.hpp"
#include "indicators/output_lines.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::mass {

using types::IndicatorError;

State State::init_state(std::span<const double> high, std::span<const double> low, std::uint64_t p,
                        const Multipliers& w, std::span<double> out) {
  const std::uint64_t bars = min_length(p);
  ORVIK_ASSERT(p >= 1 && high.size() >= bars && low.size() >= bars && !out.empty(),
               "mass index seeded without p + 16 bars");
  const auto [w_new, w_old] = w;
  State s{Buffer<double>::new_ring(p), 0.0, 0.0, 0.0};
  // The warm-up takes the ranges as they are: no floor before the ratios run.
  s.ema = high[0] - low[0];
  for (std::uint64_t t = 1; t < kSignalStart; ++t) s.ema = ema::smooth(s.ema, w_old, high[t] - low[t], w_new);
  s.ema = ema::smooth(s.ema, w_old, high[kSignalStart] - low[kSignalStart], w_new);
  // The signal starts from the bar-8 average and at once takes it in once more.
  s.ema_signal = ema::smooth(s.ema, w_old, s.ema, w_new);
  for (std::uint64_t t = kSignalStart + 1; t < kFirstRatio; ++t) {
    s.ema = ema::smooth(s.ema, w_old, high[t] - low[t], w_new);
    s.ema_signal = ema::smooth(s.ema_signal, w_old, s.ema, w_new);
  }
  for (std::uint64_t t = kFirstRatio; t < bars; ++t) {
    const double x = ratio(s.ema, s.ema_signal, high[t] - low[t], w_new, w_old);
    s.buffer.push(x);
    s.sum = s.sum + x;
  }
  out[0] = s.sum;
  return s;
}

// Out of line: inlined into the calculation, GCC kept the signal average in
// memory across the bars, a store and a reload on its chain each bar.
[[gnu::noinline]] void cycle(std::span<const double> high, std::span<const double> low, std::span<double> out,
                             State& s, const Multipliers& w) {
  // Flattened (fma_chain), its steps inlined.
  numeric::fma_chain::flattened([&] {
    const auto [w_new, w_old] = w;
    double* vals = s.buffer.vals.data();
    const std::uint64_t cap = s.buffer.capacity;
    std::uint64_t index = s.buffer.index, prev = s.buffer.prev_idx;
    double ema = s.ema, signal = s.ema_signal, sum = s.sum;
    for (std::size_t i = 0; i < out.size(); ++i) {
      vals[index] = step(ema, signal, sum, range(high[i], low[i]), vals[index], w_new, w_old);
      out[i] = sum;
      prev = index;
      if (++index == cap) index = 0;
    }
    s.buffer.index = index;
    s.buffer.prev_idx = prev;
    s.ema = ema;
    s.ema_signal = signal;
    s.sum = sum;
  });
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                      const std::array<double, kOptions>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would count as a ring of 0 slots.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), min_length(p)); !ok)
    return types::fail(ok.error());
  const auto& [high, low] = inputs;
  const std::size_t warm = p + kFirstRatio;  // at most n: the length check passed

  indicator_types::Line out(high.size() - warm + 1);
  State s = State::init_state(high, low, p, kMultipliers, out);
  cycle(high.subspan(warm), low.subspan(warm), std::span<double>(out).subspan(1), s, kMultipliers);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = {std::move(s), kMultipliers};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<kInputs>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  return output_lines::stream_one(inputs, [&](const indicator_types::Inputs<kInputs>& in, std::span<double> out) {
    cycle(in[0], in[1], out, state, multipliers);
  });
}

std::optional<std::string> State::validate() const {
  return buffer.ring_fault("buffer");
}

}  // namespace orvik::indicators::mass
