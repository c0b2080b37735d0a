#pragma once
// Ehlers' cyber-cycle Fisher transform. Each bar is trendmode's bar (the
// homodyne discriminator `hd` and the cyber cycle `cc` advanced over the
// price, the cycle's magnitude followed by a peak that decays by 0.991 a
// bar, the flag of a cycle below a fifth of its peak), and then the cycle
// over that peak is smoothed into `val1`, held within ±0.999, and
// transformed: fisher = ½ ln((1 + val1) / (1 − val1)). The signal is the
// Fisher value of the bar before.
//
// α = 0 (either sign) is the adaptive mode: the cycle's weights follow the
// homodyne smoothed period bar by bar; any α with 0 < α < 1 fixes them.
// The homodyne state advances in both modes, so a saved state carries it up
// to date.
//
// The Fisher half is written once over the number type (double or Lanes<K>)
// and its arithmetic (`Math`): the one-series path (OneSeries) smooths with
// two roundings and takes the C library's log; the lane kernels (LaneMath)
// fuse the smoothing into one fma and take lane_ln. Both keep a NaN val1
// NaN.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicator_types.hpp"
#include "indicators/cybercycle.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "numeric/lane_ln.hpp"
#include "numeric/lane_math.hpp"
#include "numeric/lanes.hpp"
#include "indicators/trendmode.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::ccfisher {

namespace hd = homodynediscriminator;
namespace cc = cybercycle;
namespace tm = trendmode;

// The bar of the first output; every calculation needs one bar more.
inline constexpr std::size_t kFirstOutput = 55;
inline constexpr std::uint64_t kMinData = kFirstOutput + 1;
static_assert(kMinData == tm::kWarmUp);

// α as trendmode takes it: 0 <= α < 1 (NaN refused), 0 of either sign
// adaptive, the stored triple zero unless α > 0.
using tm::adaptive;
using tm::valid_alpha;
inline cc::Multipliers multipliers(double alpha) { return tm::stored_multipliers(alpha); }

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
    return numeric::fused(q, numeric::splat<T>(0.35), val1 * 0.65);
  }
  template <class T>
  static T ln(const T& x) {
    return numeric::lane_ln(x);
  }
};

// Whether a test held in any lane (a double's test is a bool).
inline bool any_lane(bool m) { return m; }
template <std::size_t K>
inline bool any_lane(const numeric::Mask<K>& m) {
  return m.any();
}

// One bar's values.
template <class T>
struct Bar {
  T fisher, signal, trendmode, cycle, peak;
};

// The Fisher half of a bar, from trendmode's values of the bar (its cycle,
// new peak and flag): q = cycle / peak where the peak is positive, 0 where
// it is 0 (no cycle yet), NaN where it is NaN;
// val1 from q and the previous val1, below −0.999 made −0.999 and above
// 0.999 made 0.999; the Fisher value; the previous one as the signal.
template <class T, class Math>
[[gnu::always_inline]] inline Bar<T> fisher_of(const tm::Bar<T>& b, T& val1, T& fish) {
  using numeric::select;
  const auto c = [](double v) { return numeric::splat<T>(v); };
  const T q = select(b.peak <= c(0.0), c(0.0), b.cycle / b.peak);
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
  return {f, signal, b.flag, b.cycle, b.peak};
}

// One bar after the warm-up: trendmode's bar (the homodyne step with
// `atan`, the weights `weigh` gives of the new smoothed period, the cycle,
// the peak, the flag), then the Fisher half with Math. S holds `hd`, `cc`,
// `pk`, `val1` and `fish` over T: the State, its running form, or a lane
// state.
template <class T, class Math, class S, class Weigh, class Atan>
[[gnu::always_inline]] inline Bar<T> step(S& s, const T& x, const Weigh& weigh, const Atan& atan) {
  return fisher_of<T, Math>(tm::step<T>(s, x, weigh, atan), s.val1, s.fish);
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
