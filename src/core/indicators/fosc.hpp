#pragma once
// Forecast oscillator: how far each bar's value lies from the forecast that
// the time series forecast (tsf.hpp) made for it one bar earlier, as a
// percentage of the value: ((y − previous forecast)·100) / y, unguarded at
// y = 0. Its state is the regression's running sums plus that forecast.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicator_types.hpp"
#include "indicators/linreg.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::fosc {

struct State {
  linreg::State linreg_state;
  double tsf = 0.0;  // the forecast made at the last bar taken, for the bar that comes next

  // Seeds the sums over series[1 .. p), takes bar p and makes its forecast,
  // which becomes `tsf`. Bar p has no oscillator value (nothing forecast it),
  // but its forecast, regression value, slope and intercept go into the cell
  // of bar p of each non-empty line of `optional` (tsf, linreg, linregslope,
  // linregintercept; each aligned to end with the series). Needs 1 <= p and
  // p + 1 values.
  static State init_state(std::span<const double> series, std::uint64_t period,
                          const linreg::Cells<4>& optional);

  ORVIK_JSON_RECORD(State, linreg_state, tsf)
};

// Lines: fosc, then tsf, linreg, linregslope, linregintercept. The optional
// lines start at bar p, a bar before the oscillator.
struct FoscLines {
  using RunningState = State;
  static constexpr std::size_t outputs = 5;
  static constexpr std::uint64_t lead = 2;
  static constexpr bool main_alone = true;
  static constexpr std::size_t scale_step = 1;

  static State warm_up(std::span<const double> series, std::uint64_t p, const linreg::Cells<outputs>& lines) {
    return State::init_state(series, p, {lines[1], lines[2], lines[3], lines[4]});
  }

  template <bool Fused, class S, class T>
  static std::array<T, outputs> bar(S& s, const T& y, const T& oldest, const T& w, const T& w1) {
    using numeric::fma;
    const T oscillator = ((y - s.tsf) * 100.0) / y;
    const linreg::Line<T> l = linreg::enter<Fused>(s.linreg_state, y, w);
    linreg::slide(s.linreg_state, oldest);
    s.tsf = fma(l.slope, w1, l.intercept);
    return {oscillator, s.tsf, linreg::mul_add<Fused>(l.slope, w, l.intercept), l.slope, l.intercept};
  }

  // Two bars of `bar` (unfused), each rounded as alone. The loop is bound by
  // the divider, two divisions a bar: here the two intercepts go through one
  // two-lane division, then the two oscillators through another. The
  // oscillator and the intercept of one bar are not paired: the oscillator
  // waits for the forecast before it, so the divisions would chain from bar
  // to bar.
  static std::array<std::array<double, outputs>, 2> two_bars(State& s, const double* y, const double* oldest,
                                                              const double w, const double w1) {
    using numeric::fma;
    const linreg::Line<double> a = linreg::enter_undivided<false>(s.linreg_state, y[0], w);
    linreg::slide(s.linreg_state, oldest[0]);
    const linreg::Line<double> b = linreg::enter_undivided<false>(s.linreg_state, y[1], w);
    linreg::slide(s.linreg_state, oldest[1]);
    const auto intercepts = numeric::divide_pair(a.intercept, w, b.intercept, w);
    const double tsf_a = fma(a.slope, w1, intercepts.first);
    const double tsf_b = fma(b.slope, w1, intercepts.second);
    const auto oscillators = numeric::divide_pair((y[0] - s.tsf) * 100.0, y[0], (y[1] - tsf_a) * 100.0, y[1]);
    s.tsf = tsf_b;
    return {{{oscillators.first, tsf_a, a.slope * w + intercepts.first, a.slope, intercepts.first},
             {oscillators.second, tsf_b, b.slope * w + intercepts.second, b.slope, intercepts.second}}};
  }
};

using IndicatorState = linreg::Record<FoscLines>;

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// Output order: fosc, tsf, linreg, linregslope, linregintercept; flags 0 to
// 3 select the optional lines. fosc covers the last n − p − 1 bars, each
// optional line the last n − p.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// p + 2, saturating.
constexpr std::uint64_t min_data(std::uint64_t period) { return linreg::min_length<FoscLines>(period); }

}  // namespace orvik::indicators::fosc

namespace orvik::indicators::linreg {
extern template struct Record<fosc::FoscLines>;
}
