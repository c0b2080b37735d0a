#include "indicators/fosc.hpp"

#include <cmath>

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
  const std::array<double, 5> v = FoscLines::bar<false>(s, series[period], series[1], static_cast<double>(period),
                                                        static_cast<double>(period + 1));
  window_watch::Tracker tracker = window_watch::Tracker::start(s.linreg_state.watch, linreg::span(period));
  if (tracker.enter(std::fabs(series[period]), 0)) {
    linreg::take_afresh(s, series.data() + 1, period);
    const std::int64_t first = static_cast<std::int64_t>(period) + 1 - tracker.span();  // the window's oldest
    tracker.restart(0, [&](std::int64_t k) { return std::fabs(series[first + k]); });
  }
  s.linreg_state.watch = tracker.stop(1);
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
