/*
 * Computes an exponential-style running average in which every bar is also given the input a fixed
 * lag before it. The batch path checks the period, seeds the state from the input just ahead of
 * the first output, runs over the rest, and saves the last `lag` inputs beside the state.
 * Streaming resumes from that pair through the same `run`, so both paths share one loop.
 */
#include "indicators/zlema.hpp"

#include "indicators/running_window.hpp"
#include "numeric/fma_chain.hpp"

namespace orvik::indicators::zlema {

State State::init_state(std::span<const double> values, std::uint64_t period) {
  // The multiplier from the count as a double, then 1 - a by subtraction.
  const double a = 2.0 / (static_cast<double>(period) + 1.0);
  // The seed is the input right before the first bar `run` handles. Period 5 gives a = 2 / 6 = 1/3
  // and `per` = 2/3.
  return {.zlema = values[lookback(period) - 1], .per = 1.0 - a, .multiplier = a};
}

// `window` must hold `lookback` + out.size() values, the first `lookback` of them being history
// that yields no output.
void run(State& state, std::span<const double> window, std::uint64_t lookback, std::span<double> out) {
  // On a local copy: through the reference, every bar would store the
  // average and read it back around the output's store, which may alias it.
  numeric::fma_chain::flattened([&] {
    State s = state;
    const std::span<const double> newest = window.subspan(lookback);
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = step(s, newest[j], window[j]);
    state = s;
  });
}

IndicatorState IndicatorState::make(std::span<const double> series, const State& state, std::uint64_t lag) {
  IndicatorState s;
  s.state = state;
  s.real.assign(series.end() - static_cast<std::ptrdiff_t>(lag), series.end());
  s.lag = lag;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  const std::span<const double> x = inputs[0];
  const auto period = running_window::period_for<min_data>(options[0], x.size());
  if (!period) return types::fail(period.error());
  const std::uint64_t p = *period;

  const std::uint64_t back = lookback(p);
  // With 10 inputs and a lookback of 3, 7 bars come out, the first pairing x[3] with x[0].
  indicator_types::Line out(x.size() - back);
  State state = State::init_state(x, p);
  run(state, x, back, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(x, state, back);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  // `run` reads `real` from its start, so inside the callback it must hold the `lag` old values
  // followed by the new ones.
  return running_window::stream<1>({&real}, inputs, [&](std::span<double> out) { run(state, real, lag, out); });
}

std::optional<std::string> IndicatorState::validate() const {
  // A different length would shift the pairing of each new bar with its lagged value.
  if (real.size() != lag)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `lag` = " +
           std::to_string(lag);
  return std::nullopt;
}

}  // namespace orvik::indicators::zlema
