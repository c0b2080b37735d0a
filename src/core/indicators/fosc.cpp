#include "indicators/fosc.hpp"

namespace orvik::indicators::linreg {
template struct Record<fosc::FoscLines>;
}

namespace orvik::indicators::fosc {

State State::init_state(std::span<const double> series, std::uint64_t period, const linreg::Cells<4>& optional) {
  ORVIK_ASSERT(period >= 1 && series.size() > period, "oscillator seed over too short a series");
  State s{linreg::seed_watched(series, period), 0.0};
  // The oscillator of this first bar (against no forecast) is dropped. Its
  // bar is the watch's first: series[1] leaves the window here, and where
  // the watch says so the sums are taken afresh after it, as at any later
  // bar.
  const double w = static_cast<double>(period), w1 = static_cast<double>(period + 1);
  std::array<double, 5> v{};
  const auto bar = [&](State q) {
    v = FoscLines::bar<false>(q, series[period], series[1], w, w1);
    return q;
  };
  window_watch::Watch watch = s.linreg_state.watch;
  s = window_watch::run(
      s, watch, linreg::span(period), 1, window_watch::Values{series.data() + period},
      [&](State q, std::size_t from, std::size_t to) { return from < to ? bar(q) : q; },
      [&](State q, std::size_t) {
        q = bar(q);
        linreg::take_afresh(q, series.data() + 1, period);
        return q;
      });
  s.linreg_state.watch = watch;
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
