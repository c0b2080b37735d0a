#include "indicators/roofingfilter.hpp"

#include <cmath>
#include <vector>

#include "common.hpp"
#include "indicators/output_lines.hpp"

namespace orvik::indicators::roofingfilter {

using types::IndicatorError;

Multipliers multipliers(std::uint64_t ss_count, std::uint64_t hp_count) {
  return {supersmoother::multipliers(ss_count), highpass::multipliers(hp_count)};
}

std::uint64_t larger_count(double ss_period, double hp_period) {
  return common::to_count(std::fmax(ss_period, hp_period));
}

// The loop works on a local copy: stores to the lines may alias the members,
// so stepping the members would send every bar's values through memory.
void State::run(std::span<const double> x, const Coefficients<double>& coefficients, std::span<double> roofing,
                std::span<double> highpass) {
  const Coefficients<double> c = coefficients;
  State s = *this;
  double hp = 0.0;
  if (highpass.empty()) {
    for (std::size_t i = 0; i < x.size(); ++i) roofing[i] = s.update(x[i], c, hp);
  } else {
    for (std::size_t i = 0; i < x.size(); ++i) {
      roofing[i] = s.update(x[i], c, hp);
      highpass[i] = hp;
    }
  }
  *this = s;
}

State State::init_state(std::span<const double> series, std::uint64_t ss_count, std::uint64_t hp_count,
                        const Multipliers& m, std::span<double> highpass) {
  const Coefficients<double> c = coefficients(m);
  const std::size_t bars =
      static_cast<std::size_t>(std::min<std::uint64_t>(warm_up(ss_count, hp_count), series.size()));
  // Aligned to the end of the series; a window longer than the series has no
  // bar of its own and is left alone.
  const bool writes = !highpass.empty() && highpass.size() <= series.size();
  const std::size_t first = writes ? series.size() - highpass.size() : 0;
  State s;
  double hp = 0.0;
  for (std::size_t i = 0; i < bars; ++i) {
    s.update(series[i], c, hp);
    if (writes && i >= first) highpass[i - first] = hp;
  }
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  // A NaN period would count as 0 and give NaN coefficients: every value of
  // one or both outputs NaN, reported as a result. It is refused like any
  // period below 1.
  if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
  if (!common::valid_period(options[1])) return types::fail(IndicatorError::InvalidOptions);
  const std::uint64_t n_ss = common::to_count(options[0]), n_hp = common::to_count(options[1]);
  const Multipliers m = multipliers(n_ss, n_hp);
  const std::uint64_t w = warm_up(n_ss, n_hp);
  const std::span<const double> x = inputs[0];
  if (x.size() < common::sat_add(w, 1)) return types::fail(IndicatorError::NotEnoughData);

  const bool with_highpass = indicator_types::selected(flags, 0);
  indicator_types::Line roofing(x.size() - w);
  indicator_types::Line highpass(with_highpass ? x.size() - n_hp : 0);
  State s = State::init_state(x, n_ss, n_hp, m, highpass);
  s.run(x.subspan(w), coefficients(m), roofing,
        with_highpass ? std::span<double>(highpass).subspan(w - n_hp) : std::span<double>());

  indicator_types::Calculation<IndicatorState> result;
  result.outputs.push_back(std::move(roofing));
  result.outputs.push_back(std::move(highpass));
  result.state = {m, s};
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  return output_lines::stream<1>(inputs, flags, [&](const indicator_types::Inputs<1>& in, indicator_types::Outputs& out) {
    state.run(in[0], coefficients(multipliers), out[0], out[1]);
  });
}

}  // namespace orvik::indicators::roofingfilter
