#include "indicators/rsi.hpp"

#include <vector>

#include "numeric/fma_chain.hpp"

namespace orvik::indicators::rsi {

using types::IndicatorError;

State State::init_state(std::span<const double> real, std::uint64_t period) {
  State s;
  seed(s.up_sum, s.down_sum, s.prev_real, period, [&](std::uint64_t j) { return real[j]; });
  return s;
}

// Not inlined: in the callers `s` lives in memory (the closure below takes
// it by reference), and inlined there the loop stepped it in memory too.
[[gnu::noinline]] void run(State& s, const Multipliers& m, std::span<const double> x, std::span<double> out) {
  // The averages and the factors go by value, as parameters (a closure's
  // captures live in memory): through `s` the compiler must store and reload
  // them around every output it writes.
  const auto pass = [](State r, const Multipliers f, const double* in, double* rsi, const std::size_t bars) {
    for (std::size_t t = 0; t < bars; ++t) rsi[t] = r.update(in[t], f);
    return r;
  };
  // Flattened (fma_chain), its steps inlined.
  numeric::fma_chain::flattened([&] { s = pass(s, m, x.data(), out.data(), x.size()); });
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period refuses NaN too, which would otherwise count as 0 and give
  // an all-NaN series with infinite factors reported as a result.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_length(p)) return types::fail(IndicatorError::NotEnoughData);

  indicator_types::Line out(x.size() - p - 1);
  State s = State::init_state(x, p);
  const Multipliers m = multipliers(p);
  run(s, m, x.subspan(p + 1), out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = {s, m};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Line out(inputs[0].size());
  run(state, multipliers, inputs[0], out);
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

}  // namespace orvik::indicators::rsi
