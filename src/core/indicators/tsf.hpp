#pragma once
// Time series forecast: the linear regression's line (linreg.hpp) over the
// last p values, read one bar ahead at x = p + 1. It keeps the regression's
// running state as its own and advances it with the same step; the forecast
// is the one fused multiply-add of its one-series path.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicator_types.hpp"
#include "indicators/linreg.hpp"
#include "types.hpp"

namespace orvik::indicators::tsf {

using State = linreg::State;

// Lines: tsf (the forecast for the next bar), linreg, linregslope, linregintercept.
struct TsfLines {
  using RunningState = State;
  static constexpr std::size_t outputs = 4;
  static constexpr std::uint64_t lead = 1;
  static constexpr bool main_alone = true;
  static constexpr std::size_t scale_step = 1;

  static State warm_up(std::span<const double> series, std::uint64_t p, const linreg::Cells<outputs>&) {
    return linreg::seed_watched(series, p);
  }

  template <bool Fused, class S, class T>
  static std::array<T, outputs> bar(S& s, const T& y, const T& oldest, const T& w, const T& w1) {
    using numeric::fma;
    const linreg::Line<T> l = linreg::enter<Fused>(s, y, w);
    linreg::slide(s, oldest);
    return {fma(l.slope, w1, l.intercept), linreg::mul_add<Fused>(l.slope, w, l.intercept), l.slope, l.intercept};
  }
};

// The same record form as linreg's: each reads the other's saved text.
using IndicatorState = linreg::Record<TsfLines>;

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// Output order: tsf, linreg, linregslope, linregintercept; flags 0 to 2
// select the optional lines. Every line covers the last n − p bars.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1, saturating.
constexpr std::uint64_t min_data(std::uint64_t period) { return linreg::min_length<TsfLines>(period); }

}  // namespace orvik::indicators::tsf

namespace orvik::indicators::linreg {
extern template struct Record<tsf::TsfLines>;
}
