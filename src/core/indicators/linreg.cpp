/*
 * Hosts the single instantiation of the regression record and forwards the one-series call to the
 * family's shared calculation, whose warm-up starts here from sums and watch together.
 */
#include "indicators/linreg.hpp"

namespace orvik::indicators::linreg {

window_watch::Watch watch_of(std::span<const double> window) {
  return window_watch::seeded(window.size(), [&](std::int64_t k) { return std::fabs(window[k]); });
}

State seed_watched(std::span<const double> series, std::uint64_t period) {
  State s = seed(series, period);
  // The same values the sums took in, without series[0]: for p = 4, series[1] to series[3]; for p
  // = 1, none.
  s.watch = watch_of(series.subspan(1, span(period)));
  return s;
}

// The header's extern declaration relies on this definition; without it, users of the record's
// members would fail to link.
template struct Record<LinregLines>;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return calculate<LinregLines>(inputs, options, flags);
}

}  // namespace orvik::indicators::linreg
