#pragma once
// MESA adaptive moving average: an exponential average of the price whose
// factor follows the rate at which the phase of the dominant cycle changes.
// The homodyne discriminator, embedded as `hd` and advanced in the same pass,
// gives each bar's in-phase and quadrature values (I1, Q1); their angle is
// the phase. While the phase rises, stands or falls by at most a degree per
// bar the factor is the fast limit; the faster it falls, the smaller the
// factor, down to the slow limit. FAMA follows MAMA with half that factor.
//
// The step is written once over the number type and the arctangent (see
// homodynediscriminator.hpp), for the one-series path and the lanes alike.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "indicator_types.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "numeric/lane_math.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::mama {

namespace hd = homodynediscriminator;

// Bars the seeding consumes; it also computes the last of them.
inline constexpr std::size_t kWarmUp = hd::kWarmUp + 1;

// 0 < slow < fast <= 1. Each test is written so that a NaN limit fails it.
constexpr bool valid_limits(double fast_limit, double slow_limit) {
  if (!(slow_limit < fast_limit)) return false;
  if (!(fast_limit > 0.0)) return false;
  if (!(fast_limit <= 1.0)) return false;
  if (!(slow_limit > 0.0)) return false;
  return true;
}

// The four outputs in their order: mama, fama, then the optional dc_period
// and alpha (an unselected one empty, at least one cell otherwise).
using Lines = std::array<std::span<double>, 4>;

struct State {
  hd::State hd;
  double prev_phase = 0.0;  // degrees
  double mama = 0.0;
  double fama = 0.0;
  double alpha = 0.0;  // the factor of the last bar

  // The state after prices 0 .. 22 (at least 23 values, valid limits); bar
  // 22's values go to cell 0 of every non-empty line.
  static State init_state(std::span<const double> prices, const Lines& lines, double fast_limit, double slow_limit);

  ORVIK_JSON_RECORD(State, hd, prev_phase, mama, fama, alpha)
};

// One bar's values.
template <class T>
struct Bar {
  T mama, fama, dc_period, alpha;
};

// One MAMA step with price x. S is State (T = double) or a lane state with
// `hd`, `prev_phase`, `mama`, `fama` and `alpha` of type T; `fast` and
// `slow` are the limits.
template <class T, class S, class Atan>
inline Bar<T> step(S& s, const T& x, const T& fast, const T& slow, const Atan& atan) {
  using numeric::fused;
  const auto c = [](double v) { return numeric::splat<T>(v); };
  constexpr double kDegrees = 57.29577951308232;
  hd::step<T>(s.hd, x, atan);
  T i1, q1;
  if constexpr (requires { s.hd.iq1_buf; }) {
    const auto& iq = hd::tap(s.hd.iq1_buf, 0);
    i1 = iq[0];
    q1 = iq[1];
  } else {
    i1 = hd::tap(s.hd.i1_buf, 0);
    q1 = hd::tap(s.hd.q1_buf, 0);
  }
  // The phase where I1 is non-zero (a NaN counts as non-zero), else +0.0.
  // One series calls the arctangent only then; lanes compute it in every
  // lane and keep it by mask.
  T phase;
  if constexpr (std::is_same_v<T, double>) {
    phase = i1 != 0.0 ? atan(q1 / i1) * kDegrees : 0.0;
  } else {
    const T a = atan(q1 / i1);
    phase = numeric::select(i1 != c(0.0), a * kDegrees, c(0.0));
  }
  T delta = s.prev_phase - phase;
  delta = numeric::select(delta < c(1.0), c(1.0), delta);  // a NaN stays NaN
  s.prev_phase = phase;
  const T raw = fast / delta;
  // The same double for valid limits, where raw never exceeds fast: one
  // series clamps, slow first; lanes take the minimum first and let a NaN
  // operand give way, so no pair of limits stops them.
  // A NaN change of phase (a price that was not finite) gives a NaN alpha
  // rather than a limit.
  T alpha;
  if constexpr (std::is_same_v<T, double>) {
    alpha = delta != delta ? delta : std::min(fast, std::max(slow, raw));
  } else {
    alpha = numeric::select(delta != delta, delta,
                                    numeric::max_ignoring_nan(numeric::min_ignoring_nan(raw, fast), slow));
  }
  s.mama = fused(alpha, x, (c(1.0) - alpha) * s.mama);
  const T h = alpha * 0.5;
  s.fama = fused(h, s.mama, (c(1.0) - h) * s.fama);
  s.alpha = alpha;
  return {s.mama, s.fama, s.hd.smooth_period, alpha};
}

// Steps `s` over every price, writing cell i of every non-empty line.
void cycle(std::span<const double> prices, State& s, const Lines& lines, double fast_limit, double slow_limit);

struct IndicatorState {
  State state;
  double fast_limit = 0.0;
  double slow_limit = 0.0;

  // The four lines for the new bars, the optional ones as selected by this call.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The limits are outside input once restored, and the one-series clamp
  // needs slow < fast with neither NaN: the option rule holds them.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, fast_limit, slow_limit)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 2;

// The shortest accepted series, whatever the limits.
constexpr std::uint64_t min_data() { return kWarmUp; }

// mama, fama, dc_period and alpha for bars 22 .. n − 1 under [fast_limit,
// slow_limit]; flag 0 selects dc_period, flag 1 alpha. The limits are tested
// before the length.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 2>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::mama
