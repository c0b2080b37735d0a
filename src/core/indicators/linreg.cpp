#include "indicators/linreg.hpp"

namespace orvik::indicators::linreg {

State seed(std::span<const double> series, std::uint64_t period) {
  ORVIK_ASSERT(period >= 1 && series.size() >= period, "regression seed over too short a series");
  double sx = 0.0, sx2 = 0.0, sy = 0.0, sxy = 0.0;
  for (std::uint64_t k = 1; k < period; ++k) {
    const double x = static_cast<double>(k);
    const double y = series[k];
    sx = sx + x;
    sx2 = x * x + sx2;
    sy = y + sy;
    sxy = y * x + sxy;
  }
  const double p = static_cast<double>(period);
  sx = sx + p;
  // p·p as an integer product, exact for every period a series can hold.
  sx2 = static_cast<double>(period * period) + sx2;
  return {.sum_x = sx, .sum_y = sy, .sum_xy = sxy, .per = 1.0 / (sx2 * p - sx * sx), .watch = {}};
}

window_watch::Watch watch_of(std::span<const double> window) {
  return window_watch::seeded(window.size(), [&](std::int64_t k) { return std::fabs(window[k]); });
}

State seed_watched(std::span<const double> series, std::uint64_t period) {
  State s = seed(series, period);
  s.watch = watch_of(series.subspan(1, span(period)));
  return s;
}

template struct Record<LinregLines>;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags) {
  return calculate<LinregLines>(inputs, options, flags);
}

}  // namespace orvik::indicators::linreg
