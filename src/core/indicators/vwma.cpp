#include "indicators/vwma.hpp"

#include "common.hpp"
#include "indicators/window_age.hpp"
#include "indicators/running_window.hpp"

namespace orvik::indicators::vwma {

using types::IndicatorError;

State State::init_state(std::span<const double> close, std::span<const double> volume, std::uint64_t period) {
  State s;
  for (std::uint64_t i = 0; i < period; ++i) {
    s.vol_sum = volume[i] + s.vol_sum;
    s.sum = close[i] * volume[i] + s.sum;
  }
  return s;
}

void run(State& state, std::span<const double> close, std::span<const double> volume, std::uint64_t period,
         std::span<double> out) {
  const std::span<const double> close_in = close.subspan(period), volume_in = volume.subspan(period);
  State s = state;  // in registers, not stored and reloaded around every output
  window_age::plain_or_exact(
      out.size(),
      [&] {
        double least = 1.0;
        for (std::size_t j = 0; j < out.size(); ++j) {
          move(s, close_in[j], volume_in[j], close[j], volume[j]);
          least = window_age::least_of(least, volume_in[j]);
          out[j] = average(s);
        }
        return least;
      },
      [] {},
      [&] {
        s = state;
        // The age is found from the window every call holds.
        std::uint64_t age = window_age::newest_nonzero(volume.data(), period);
        for (std::size_t j = 0; j < out.size(); ++j) {
          move(s, close_in[j], volume_in[j], close[j], volume[j]);
          age = window_age::next_count(age, volume_in[j] != 0.0);
          out[j] = average(s, age < period);
        }
      });
  state = s;
}

IndicatorState IndicatorState::make(std::span<const double> close, std::span<const double> volume,
                                    std::uint64_t period, const State& state) {
  IndicatorState s;
  s.close.assign(close.end() - static_cast<std::ptrdiff_t>(period), close.end());
  s.volume.assign(volume.end() - static_cast<std::ptrdiff_t>(period), volume.end());
  s.state = state;
  s.period = period;
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs) {
  // valid_period also turns NaN away, which would count as an empty window.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  if (auto ok = common::validate_inputs({inputs[0], inputs[1]}, common::sat_add(p, 1)); !ok)
    return types::fail(ok.error());

  const std::span<const double> close = inputs[0], volume = inputs[1];
  indicator_types::Line out(close.size() - p);
  State state = State::init_state(close, volume, p);
  run(state, close, volume, p, out);

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(out));
  result.state = IndicatorState::make(close, volume, p, state);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                                        indicator_types::OptionalOutputs) {
  if (auto ok = indicator_types::check_batch<2>(inputs); !ok) return types::fail(ok.error());
  return running_window::stream<2>({&close, &volume}, inputs,
                                   [&](std::span<double> out) { run(state, close, volume, period, out); });
}

std::optional<std::string> IndicatorState::validate() const {
  if (close.size() != period || volume.size() != period)
    return "invalid state: `close` and `volume` hold " + std::to_string(close.size()) + " and " +
           std::to_string(volume.size()) + " values, expected `period` = " + std::to_string(period);
  return std::nullopt;
}

}  // namespace orvik::indicators::vwma
