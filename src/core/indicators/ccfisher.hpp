#pragma once
// Ehlers' cyber-cycle Fisher transform. Each bar advances the homodyne
// discriminator (`hd`) and the cyber cycle (`cc`) over the price, follows
// the cycle's magnitude with a peak that decays by 0.991 a bar, smooths the
// cycle over that peak into `val1`, held within ±0.999, and takes its Fisher
// transform ½ ln((1 + v) / (1 − v)). The signal is the Fisher value of the
// bar before; trendmode is 1.0 while the cycle stays below a fifth of its
// peak.
//
// α = 0 (either sign) is the adaptive mode: the cycle's weights follow the
// homodyne smoothed period s bar by bar, α = 2 / (max(s, 3) + 1); any α
// with 0 < α < 1 fixes them. The homodyne state advances in both modes, so
// a saved state carries it up to date.
//
// The bar is written once over the number type (double or Lanes<K>), the
// arctangent of the homodyne step and the Fisher arithmetic (`Math`): the
// one-series path (OneSeries) smooths with two roundings and takes the C
// library's log; the lane kernels (LaneMath) fuse the smoothing into one fma
// and take lane_ln. Both keep a NaN val1 NaN.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "indicator_types.hpp"
#include "indicators/cybercycle.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "indicators/simd_indicators/lane_ln.hpp"
#include "indicators/simd_indicators/lane_math.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::ccfisher {

namespace hd = homodynediscriminator;
namespace cc = cybercycle;

// The bar of the first output; every calculation needs one bar more.
inline constexpr std::size_t kFirstOutput = 55;
inline constexpr std::uint64_t kMinData = kFirstOutput + 1;
// The Fisher part starts with the cycle's full step, after its warm-up.
inline constexpr std::size_t kFisherFrom = cc::State::kWarmUp;
// The homodyne warm-up measures its first period on its last bar (21).
inline constexpr std::size_t kHomodyneFull = hd::kWarmUp;

// 0 <= α < 1, written so that NaN fails it.
constexpr bool valid_alpha(double alpha) { return alpha >= 0.0 && alpha < 1.0; }
// An α of 0, either sign, follows the dominant cycle.
constexpr bool adaptive(double alpha) { return alpha == 0.0; }

// The fixed weights' multipliers for α > 0; zeros otherwise.
cc::Multipliers multipliers(double alpha);

// The adaptive weights from the homodyne smoothed period s: a = 2 / (max(s,
// 3) + 1), a NaN s counting as 3; then the multipliers of factor a, each
// operation rounded on its own, the same doubles cybercycle::multipliers
// gives for α = a.
template <class T>
inline cc::Weights<T> adaptive_weights(const T& smooth_period) {
  const auto c = [](double v) { return simd_indicators::splat<T>(v); };
  const T a = c(2.0) / (simd_indicators::max_num(smooth_period, c(3.0)) + c(1.0));
  const T h = a * -0.5 + c(1.0);
  const T g = c(1.0) - a;
  return {h * h, g + g, -(g * g)};
}

// The Fisher arithmetic of the one-series path: val1 · 0.65 + q · 0.35 with
// two roundings, and the C library's log.
struct OneSeries {
  static double smooth(double q, double val1) { return val1 * 0.65 + q * 0.35; }
  static double ln(double x) { return std::log(x); }
};

// The lanes' Fisher arithmetic: the smoothing in one fused step, and lane_ln.
struct LaneMath {
  template <class T>
  static T smooth(const T& q, const T& val1) {
    return simd_indicators::fused(q, simd_indicators::splat<T>(0.35), val1 * 0.65);
  }
  template <class T>
  static T ln(const T& x) {
    return simd_indicators::lane_ln(x);
  }
};

// Whether a test held in any lane (a double's test is a bool).
inline bool any_lane(bool m) { return m; }
template <std::size_t K>
inline bool any_lane(const simd_indicators::Mask<K>& m) {
  return m.any();
}

// One bar's values.
template <class T>
struct Bar {
  T fisher, signal, trendmode, cycle, peak;
};

// The bar after the homodyne step, with this bar's weights `w`: the cyber
// cycle's full step on `cyc` (cybercycle::State, its Running form, or its
// lane state), the peak, val1, the Fisher value and fish.
template <class T, class Math, class C>
[[gnu::always_inline]] inline Bar<T> fisher_step(C& cyc, T& pk, T& val1, T& fish, const T& x,
                                                const cc::Weights<T>& w) {
  using simd_indicators::select;
  const auto c = [](double v) { return simd_indicators::splat<T>(v); };
  T trigger;
  T cycle;
  if constexpr (requires { cyc.step(x, w, trigger); }) {
    cycle = cyc.step(x, w, trigger);  // a lane state counts its steps
  } else {
    cycle = cc::step(cyc, x, w, trigger);
  }
  const T mag = simd_indicators::lane_math_detail::magnitude(cycle);
  // The larger of the decayed peak and |cycle|, a NaN giving way to the
  // other: |cycle| when at least the decayed peak or that is NaN (both tests
  // off the peak's chain at once).
  const T decayed = pk * 0.991;
  const T peak = select((mag >= decayed) | (decayed != decayed), mag, decayed);
  pk = peak;
  const auto positive = peak > c(0.0);  // false for NaN
  const T q = select(positive, cycle / peak, c(0.0));
  T v = Math::smooth(q, val1);
  // Both tests are false for NaN: a NaN stays NaN. Rarely taken: behind a
  // branch the tests stay off the chain that carries val1 from bar to bar.
  const auto below = v < c(-0.999);
  const auto above = v > c(0.999);
  if (any_lane(below | above)) [[unlikely]]
    v = select(below, c(-0.999), select(above, c(0.999), v));
  val1 = v;
  const T f = Math::ln((v + c(1.0)) / (c(1.0) - v)) * 0.5;
  const T signal = fish;
  fish = f;
  const T trend = select(positive & (mag < peak * 0.2), c(1.0), c(0.0));
  return {f, signal, trend, cycle, peak};
}

// The whole bar on a one-series State: the homodyne step with `atan`, the
// bar's weights (from the new smoothed period when adaptive, else `fixed`)
// and the Fisher half with Math. The calculations run the same bar on a
// running form of the cycle; a test runs this one with the lanes' routines
// to hold the lanes to it bit for bit.
template <class Math, class S, class Atan>
Bar<double> bar(S& s, double x, bool adaptive, const cc::Weights<double>& fixed, const Atan& atan) {
  hd::step<double>(s.hd, x, atan);
  const cc::Weights<double> w = adaptive ? adaptive_weights(s.hd.smooth_period) : fixed;
  return fisher_step<double, Math>(s.cc, s.pk, s.val1, s.fish, x, w);
}

// The five output lines in their order: fisher, signal, then the optional
// trendmode, cycle and peak (an unselected one empty, at least one cell
// otherwise).
using Lines = std::array<std::span<double>, 5>;

struct State {
  hd::State hd;
  cc::State cc;
  double pk = 0.0;    // the decaying peak of |cycle|
  double val1 = 0.0;  // the smoothed cycle over the peak, within ±0.999 (NaN after a NaN price)
  double fish = 0.0;  // the last Fisher value: the next bar's signal

  // The state after bars 0 .. 55 of `real` (at least 56 values) under α,
  // which the caller has checked; bar 55's values go to cell 0 of every
  // non-empty line.
  static State init_state(std::span<const double> real, const Lines& lines, double alpha);

  // The rings of `hd` and `cc` are checked by their own records: every one
  // full, its index below its size.
  ORVIK_JSON_RECORD(State, hd, cc, pk, val1, fish)
};

// Advances `s` over every value of `real`, writing cell i of every non-empty
// line; α chooses the mode, `m` are the fixed multipliers.
void run_ccfisher(std::span<const double> real, State& s, const cc::Multipliers& m, double alpha, const Lines& lines);

struct IndicatorState {
  double alpha = 0.0;
  cc::Multipliers multipliers{0.0, 0.0, 0.0};
  State state;

  // A restored state runs as its values say: the adaptive mode when α is 0,
  // otherwise the fixed mode with the stored multipliers.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  ORVIK_JSON_RECORD(IndicatorState, alpha, multipliers, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

constexpr std::uint64_t min_data() { return kMinData; }

// α is refused unless 0 <= α < 1 (NaN included), then the series must hold
// 56 values. Flags 0, 1, 2 select trendmode, cycle and peak. Every line
// holds n − 55 values, the first for bar 55.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::ccfisher
