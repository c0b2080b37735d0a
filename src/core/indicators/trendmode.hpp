#pragma once
// Ehlers' trend mode: the market counts as trending (1.0) while the cyber
// cycle of the prices stays small against a slowly decaying peak of its
// magnitude, and as cycling (0.0) otherwise. The cycle's factor α is fixed by
// the caller, or, when α is 0, follows bar by bar the smoothed dominant-cycle
// period that the homodyne discriminator measures over the same prices.
//
// The State embeds the homodyne state (`hd`) and the cyber-cycle state
// (`cc`) and advances both with their own steps; the bar's step is written
// once below over the number type (double or Lanes<K>) and the arctangent,
// so the lane kernels round as the one-series path: the option-set lanes
// bit for bit (one homodyne step with the C library's atan for the group),
// the asset lanes but for lane_atan in their homodyne steps.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicator_types.hpp"
#include "indicators/cybercycle.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "numeric/lane_math.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::trendmode {

namespace hd = homodynediscriminator;
namespace cc = cybercycle;

// Bars the seeding consumes: the homodyne rings fill at bar 21, and the
// peak settles over 34 more bars; the last of them (bar 55) writes cell 0.
inline constexpr std::size_t kWarmUp = 56;

// 0 <= α < 1, written so that a NaN fails it: a NaN α would pass "α < 0 or
// α >= 1" and then be neither mode (the warm-up's "α > 0" says adaptive,
// "α == 0" says fixed, and no fixed triple exists for it).
constexpr bool valid_alpha(double alpha) { return alpha >= 0.0 && alpha < 1.0; }

// α equal to 0, either sign: the factor follows the dominant cycle.
constexpr bool adaptive(double alpha) { return alpha == 0.0; }

// (m0, m1, m2) = ((1 − α/2)², 2(1 − α), (1 − α)²).
using Multipliers = cc::Multipliers;

// The triple an IndicatorState stores: cybercycle's multipliers when α > 0,
// else (0, 0, 0) (the adaptive mode never reads it).
Multipliers stored_multipliers(double alpha);

// The outputs in their order: trendmode, cycle, peak (the optional ones
// empty when not selected, else as long as trendmode).
using Lines = std::array<std::span<double>, 3>;

// One bar's values.
template <class T>
struct Bar {
  T flag, cycle, peak;
};

// ---- the bar's pieces, over the number type T ------------------------------

// 2 / (max(P, 3) + 1) from the smoothed period P; a NaN P (no period after
// a price that was not finite) stays NaN.
template <class T>
[[gnu::always_inline]] inline T adaptive_factor(const T& smooth_period) {
  using numeric::splat;
  const T three = splat<T>(3.0);
  return splat<T>(2.0) / (numeric::select(smooth_period < three, three, smooth_period) + splat<T>(1.0));
}

// The cycle's weights from a factor a, plain operations: h = a × (−0.5) + 1,
// c = 1 − a, (h·h, c + c, −(c·c)). For a = α they are the bits of the stored
// triple (1 + α × (−1) rounds as 1 − α, 2·c as c + c).
template <class T>
[[gnu::always_inline]] inline cc::Weights<T> weights_of(const T& a) {
  using numeric::splat;
  const T h = a * splat<T>(-0.5) + splat<T>(1.0);
  const T c = splat<T>(1.0) - a;
  return {h * h, c + c, -(c * c)};
}

// Weights of a fixed α (the stored triple), whatever the smoothed period.
template <class T>
struct FixedWeights {
  cc::Weights<T> w;
  [[gnu::always_inline]] cc::Weights<T> operator()(const T&) const { return w; }
};

// Weights from each bar's smoothed period.
struct AdaptiveWeights {
  template <class T>
  [[gnu::always_inline]] cc::Weights<T> operator()(const T& smooth_period) const {
    return weights_of(adaptive_factor(smooth_period));
  }
};

// The peak decays by 0.991 and rises to |cycle|. The flag is 1.0 where
// peak > 0 and |cycle| < 0.2 × peak, both strict, else 0.0. A NaN cycle (a
// price that was not finite has reached the filter, which keeps it for
// good) makes the peak and the flag NaN too: the market is neither trending
// nor cycling on what is not there.
template <class T>
[[gnu::always_inline]] inline Bar<T> settle_peak(T& pk, const T& cycle) {
  using numeric::splat;
  const T d = pk * splat<T>(0.991);
  const T g = numeric::abs(cycle);
  pk = numeric::select(d != d, d, numeric::select(d > g, d, g));
  const T zero = splat<T>(0.0), fifth = splat<T>(0.2);
  const auto trending = (pk > zero) & (g < pk * fifth);
  const T flag = numeric::select(trending, splat<T>(1.0), splat<T>(0.0));
  return {numeric::select(pk != pk, pk, flag), cycle, pk};
}

// The full cyber-cycle step on `c`: the State or its running form (the step
// itself), or the lane state (its own step, which counts the bars).
template <class C, class T>
[[gnu::always_inline]] inline T cycle_step(C& c, const T& x, const cc::Weights<T>& w) {
  T trigger;
  if constexpr (requires { c.step(x, w, trigger); }) return c.step(x, w, trigger);
  else return cc::step(c, x, w, trigger);
}

// One bar after the warm-up: the homodyne step, the weights (`weigh` of the
// new smoothed period), the cyber-cycle step, the peak and the flag. S holds
// `hd`, `cc` and `pk` over T: the State, its running form or a lane state.
template <class T, class S, class Weigh, class Atan>
[[gnu::always_inline]] inline Bar<T> step(S& s, const T& x, const Weigh& weigh, const Atan& atan) {
  hd::step<T>(s.hd, x, atan);
  const cc::Weights<T> w = weigh(s.hd.smooth_period);
  return settle_peak(s.pk, cycle_step(s.cc, x, w));
}

struct State {
  hd::State hd;
  cc::State cc;
  double pk = 0.0;  // the decaying peak of |cycle|

  // The state after prices 0 .. 55 (at least 56 values; only those are
  // read) under a valid α; bar 55's values go to cell 0 of every non-empty
  // line.
  static State init_state(std::span<const double> prices, const Lines& lines, double alpha);

  // `hd` and `cc` check their own rings when read (indexes below the
  // capacities, every ring full); any peak is safe.
  ORVIK_JSON_RECORD(State, hd, cc, pk)
};

// The bar update over every price, writing cell i of every non-empty line:
// adaptive when α is 0 (decided once), else the triple as given.
void run_trendmode(std::span<const double> prices, State& s, const Multipliers& m, double alpha, const Lines& lines);

struct IndicatorState {
  double alpha = 0.0;
  Multipliers multipliers{0.0, 0.0, 0.0};
  State state;

  // The three lines for the new bars, the optional ones as selected by this
  // call; the stored α and triple are used as they stand.
  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // α and the triple are any numbers the reader accepts: the mode test and
  // the cycle take them as they are.
  ORVIK_JSON_RECORD(IndicatorState, alpha, multipliers, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// The shortest accepted series, whatever α.
constexpr std::uint64_t min_data() { return kWarmUp; }

// trendmode, cycle and peak for bars 55 .. n − 1 (n − 55 cells); flag 0
// selects cycle, flag 1 peak. α is tested before the length.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::trendmode
