#pragma once
// Instantaneous trendline: a second-order low-pass filter of the price whose
// factor alpha = 2 / (smooth_period + 1) follows the dominant cycle that the
// homodyne discriminator measures on the same bars. The step is written once
// over the number type and the arctangent (see homodynediscriminator.hpp),
// for the one-series path and the lanes alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicator_types.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::instantaneoustrendline {

namespace hd = homodynediscriminator;

// Bars the seeding consumes; it also computes the last of them.
inline constexpr std::size_t kWarmUp = hd::kWarmUp + 1;

// The four outputs in their order: trendline, then the optional trigger,
// dc_period and alpha (an unselected one empty, at least one cell otherwise).
using Lines = std::array<std::span<double>, 4>;

struct State {
  hd::State hd;
  double it_prev = 0.0;   // the trendline of the last bar
  double it_prev2 = 0.0;  // the one before
  double alpha = 0.0;     // the factor of the last bar

  // The state after prices 0 .. 22 (at least 23 values); bar 22's values go
  // to cell 0 of every non-empty line.
  static State init_state(std::span<const double> prices, const Lines& lines);

  ORVIK_JSON_RECORD(State, hd, it_prev, it_prev2, alpha)
};

// One bar's values.
template <class T>
struct Bar {
  T trendline, trigger, dc_period, alpha;
};

// One trendline step with price x. S is State (T = double) or a lane state
// with `hd`, `it_prev`, `it_prev2` and `alpha` of type T.
template <class T, class S, class Atan>
inline Bar<T> step(S& s, const T& x, const Atan& atan) {
  using numeric::fused;
  const auto c = [](double v) { return numeric::splat<T>(v); };
  hd::step<T>(s.hd, x, atan);
  const T a = c(2.0) / (s.hd.smooth_period + 1.0);
  const T q = a * a;
  const T c1 = c(-0.25) * q + a;
  const T c2 = c(0.5) * q;
  const T c3 = c(-0.75) * q + a;
  const T b = c(1.0) - a;
  const T e1 = b + b;
  const T e2 = (-b) * b;
  const T p1 = hd::tap(s.hd.price_buf, 1), p2 = hd::tap(s.hd.price_buf, 2);
  const T it = fused(e1, s.it_prev, fused(e2, s.it_prev2, fused(c1, x, fused(c2, p1, (-c3) * p2))));
  const T trigger = (it + it) - s.it_prev;  // the trendline one bar back
  s.it_prev2 = s.it_prev;
  s.it_prev = it;
  s.alpha = a;
  return {it, trigger, s.hd.smooth_period, a};
}

// Steps `s` over every price, writing cell i of every non-empty line.
void cycle(std::span<const double> prices, State& s, const Lines& lines);

struct IndicatorState {
  State state;

  // The four lines for the new bars, the optional ones as selected by this call.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  ORVIK_JSON_RECORD(IndicatorState, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 0;

constexpr std::uint64_t min_data() { return kWarmUp; }

// trendline, trigger, dc_period and alpha for bars 22 .. n − 1; flag i selects
// optional output i.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 0>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::instantaneoustrendline
