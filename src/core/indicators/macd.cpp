#include "indicators/macd.hpp"

#include <vector>

#include "numeric/fma_chain.hpp"

namespace orvik::indicators::macd {

using types::IndicatorError;

State State::init_state(std::span<const double> x, const Periods& periods, const Multipliers& m,
                        std::span<double> macd_line, OptionalLines optional) {
  const Factors<double> f = factors(m);
  const std::size_t n = x.size();
  const dema::Aligned short_out = dema::Aligned::last(optional.first, n);
  const dema::Aligned long_out = dema::Aligned::last(optional.second, n);
  const std::uint64_t first_line = periods.long_period - 1;
  const std::uint64_t end = periods.long_period + periods.signal_period - 2;  // the lanes' first bar
  State s{x[0], x[0], 0.0};
  for (std::size_t j = 0; j < end && j < n; ++j) {
    // Bar 0 only seeds the averages; its line counts only when L = 1.
    if (j > 0) apo::advance(s.short_ema, s.long_ema, x[j], f.pair);
    const double line = s.short_ema - s.long_ema;
    // Before bar L − 1 the signal is smoothed too, and overwritten there.
    if (j == first_line) s.signal = line;
    else if (j > 0) s.signal = apo::smooth(s.signal, line, f.signal);
    if (j >= first_line) macd_line[j - first_line] = line;
    short_out.put(j, s.short_ema);
    long_out.put(j, s.long_ema);
  }
  return s;
}

void State::run(const Multipliers& m, std::span<const double> x, const std::array<dema::Aligned, 5>& lines) {
  // The stages are the body's own locals, kept in registers.
  //
  // Where the three main lines take every bar and neither average is wanted (a
  // one-series call without flags, or streaming), the bar's values go straight to
  // the lines: through `Aligned` every store tests its line's lead and reloads
  // the line's cells.
  const bool main_only = lines[0].lead == 0 && lines[1].lead == 0 && lines[2].lead == 0 && lines[3].cells.empty() &&
                         lines[4].cells.empty() && lines[0].cells.size() >= x.size() &&
                         lines[1].cells.size() >= x.size() && lines[2].cells.size() >= x.size();
  numeric::fma_chain::flattened([&] {
    const Factors<double> f = factors(m);
    double s = short_ema, l = long_ema, g = signal;
    if (main_only) {
      double* const macd_line = lines[0].cells.data();
      double* const signal_line = lines[1].cells.data();
      double* const histogram = lines[2].cells.data();
      for (std::size_t i = 0; i < x.size(); ++i) {
        const std::array<double, 3> out = step(s, l, g, x[i], f);
        macd_line[i] = out[0];
        signal_line[i] = out[1];
        histogram[i] = out[2];
      }
    } else {
      apo::each_bar<5>(x, lines, [&](double v) {
        const std::array<double, 3> out = step(s, l, g, v, f);
        return std::array<double, 5>{out[0], out[1], out[2], s, l};
      });
    }
    short_ema = s;
    long_ema = l;
    signal = g;
  });
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 3>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  if (!valid_periods(options)) return types::fail(IndicatorError::InvalidOptions);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_data(options[1], options[2])) return types::fail(IndicatorError::NotEnoughData);

  const Periods p = periods(options);
  const std::size_t n = x.size();
  const std::size_t first = p.long_period + p.signal_period - 2;
  const std::size_t bars = n - first;
  indicator_types::Calculation<IndicatorState> result;
  indicator_types::Outputs& lines = result.outputs;
  lines.resize(5);
  lines[0].resize(n - p.long_period + 1);
  lines[1].resize(bars);
  lines[2].resize(bars);
  if (indicator_types::selected(flags, 0)) lines[3].resize(n - p.short_period);
  if (indicator_types::selected(flags, 1)) lines[4].resize(n - p.long_period);

  result.state.multipliers = multipliers(p);
  result.state.state = State::init_state(x, p, result.state.multipliers, lines[0], {lines[3], lines[4]});
  // With G = 1 long_ema (and short_ema when S = L) has no cell for the first
  // bar here; Aligned drops that one value.
  std::array<dema::Aligned, 5> out;
  for (std::size_t k = 0; k < 5; ++k) out[k] = dema::Aligned::last(lines[k], bars);
  result.state.state.run(result.state.multipliers, x.subspan(first), out);
  return result;
}

types::Result<indicator_types::Outputs> IndicatorState::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                        indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::size_t m = inputs[0].size();
  indicator_types::Outputs lines(5);
  for (std::size_t k = 0; k < 3; ++k) lines[k].resize(m);
  if (indicator_types::selected(flags, 0)) lines[3].resize(m);
  if (indicator_types::selected(flags, 1)) lines[4].resize(m);
  std::array<dema::Aligned, 5> out;
  for (std::size_t k = 0; k < 5; ++k) out[k] = dema::Aligned::last(lines[k], m);
  state.run(multipliers, inputs[0], out);
  return lines;
}

}  // namespace orvik::indicators::macd
