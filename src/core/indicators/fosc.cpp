#include "indicators/fosc.hpp"

namespace orvik::indicators::linreg {
template struct Record<fosc::FoscLines>;
}

namespace orvik::indicators::fosc {

State State::init_state(std::span<const double> series, std::uint64_t period, const linreg::Cells<4>& optional) {
  ORVIK_ASSERT(period >= 1 && series.size() > period, "oscillator seed over too short a series");
  State s{linreg::seed(series, period), 0.0};
  // The oscillator of this first bar (against no forecast) is dropped.
  // series[1] leaves the window at this bar: where it is far larger than the
  // rest, the sums are taken afresh as at any later bar.
  const std::array<double, 5> v = linreg::bar_or_refresh<FoscLines, false>(
      s, series.data() + period, series.data() + 1, period, static_cast<double>(period),
      static_cast<double>(period + 1));
  const std::size_t n = series.size();
  for (std::size_t k = 0; k < optional.size(); ++k) {
    const std::span<double> line = optional[k];
    // The cell of bar p, when the line reaches back that far.
    if (!line.empty() && n - line.size() <= period) line[period - (n - line.size())] = v[k + 1];
  }
  return s;
}

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return linreg::calculate<FoscLines>(inputs, options, flags);
}

}  // namespace orvik::indicators::fosc
