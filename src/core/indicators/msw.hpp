#pragma once
// MESA sine wave: the last P prices taken as one full cycle. Their discrete
// Fourier coefficient at the fundamental 2π/P gives a phase, reported as its
// sine and as the sine 45 degrees ahead (the lead).
//
// The one-series path seeds the coefficient rp + i·ip over the first window
// and then slides it: one rotation by 2π/P, minus the leaving price, plus the
// entering one, so rounding accumulates from bar to bar. The rotation keeps
// the magnitude of what the sums took in, so where everything the window
// holds has fallen far below the largest price they took in (a price far
// larger than the rest has left it), the window is summed afresh instead
// (window_watch.hpp). The batch frames return states summed afresh over each
// lane's last window instead, which continue the same way up to that
// rounding.
//
// Where the rounding would decide, the window decides instead: a real part
// within rounding residue of 0 counts as 0, a window whose prices are all
// the same counts as 0 by an exact test, the thresholds follow the window's
// price level, and a window holding a price that is not finite gives NaN,
// the sums being summed afresh once such a price has left it. So every path
// gives the same answer on a still market, at every price level.
//
// This header also holds what the adaptive sine wave shares: its factor
// tables, the blocked fused sum of a window, and the phase rule.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/price_level.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lane_math.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::msw {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kQuarterPi = 0.7853981633974483;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kRootHalf = 0.7071067811865476;  // the double nearest √2/2

// The running transform of one window and the rotation by one step.
struct State {
  double rp = 0.0;  // Σ price × cosine factor
  double ip = 0.0;  // Σ price × sine factor
  double wr = 0.0;  // cos(2π/P)
  double wi = 0.0;  // sin(2π/P)

  ORVIK_JSON_RECORD(State, rp, ip, wr, wi)
};

// The factors of the window slots, slot 0 the oldest: slot j at the angle
// ((P − 1 − j) · 2π) · inv_period, so the newest slot has factors 1 and 0.
struct Twiddles {
  std::vector<double> cos;
  std::vector<double> sin;
};
Twiddles precompute_twiddles(std::uint64_t period, double inv_period);

// The C library's sine and cosine of x from one call.
struct SinCos {
  double sin, cos;
};
SinCos sin_cos(double x);

// (wr, wi): the rotation by one step of 2π/P.
State rotation(double inv_period);

// What the sums' watch sees of a price (window_watch.hpp): its magnitude,
// and nothing (0) for a NaN, which the sums skip (summed afresh once it has
// left the window), so that a NaN never stops the rule. Over doubles, or
// four bars at a time.
template <class T>
[[gnu::always_inline]] inline T magnitude(const T& x) {
  const T m = numeric::abs(x);
  if constexpr (std::is_same_v<T, double>) return m == m ? m : 0.0;
  else return numeric::select(m == m, m, T::splat(0.0));
}
struct Magnitude {
  template <class T>
  [[gnu::always_inline]] T operator()(const std::array<T, 1>& x) const {
    return magnitude(x[0]);
  }
};

struct IndicatorState {
  State state;
  std::vector<double> real;  // the last `period` prices, oldest first
  std::uint64_t period = 0;
  std::vector<double> cos_twiddles;
  std::vector<double> sin_twiddles;
  window_watch::Watch watch;  // what the sums took in since they were last summed from their window

  // A state summed afresh over the last `period` prices of `prices` (at least
  // that many), with new factor tables: what the batch frames return.
  static IndicatorState make(std::span<const double> prices, std::uint64_t period, double inv_period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: streaming pairs each new price with the
  // one `period` places before it in `real`, and a period of 0 has no window.
  std::optional<std::string> validate() const;
  // A state saved without a watch: its window's, the sums taken afresh.
  void json_complete();
  // The watch of sums just summed over `window`, the prices they hold.
  static window_watch::Watch watch_of(std::span<const double> window);

  ORVIK_JSON_RECORD(IndicatorState, state, real, period, cos_twiddles, sin_twiddles, watch)
};

// ---- sums over a window --------------------------------------------------

struct Sums {
  double re, im;
};

// Σ cos[j]·x[j] and Σ sin[j]·x[j] over j < w, each term fused onto its
// accumulator: for w >= 8 eight partial sums by j mod 8 over the whole blocks
// of eight, added left to right, then the remaining terms fused onto the
// total one at a time; below 8 a single chain from +0.0. The partials are
// independent chains, held as four lane pairs per part; their grouping and
// the order of the reduction decide the last bits.
inline Sums blocked_sums(const double* cos, const double* sin, const double* x, std::size_t w) {
  using L = numeric::Lanes<2>;  // partials 2q and 2q + 1
  using numeric::fused;
  double re = 0.0, im = 0.0;
  const std::size_t blocks = w / 8;
  if (blocks > 0) {
    L a0 = L::zero(), a1 = L::zero(), a2 = L::zero(), a3 = L::zero();
    L b0 = L::zero(), b1 = L::zero(), b2 = L::zero(), b3 = L::zero();
    for (std::size_t j = 0; j < 8 * blocks; j += 8) {
      const L v0 = L::load(x + j), v1 = L::load(x + j + 2), v2 = L::load(x + j + 4), v3 = L::load(x + j + 6);
      a0 = fused(L::load(cos + j), v0, a0);
      a1 = fused(L::load(cos + j + 2), v1, a1);
      a2 = fused(L::load(cos + j + 4), v2, a2);
      a3 = fused(L::load(cos + j + 6), v3, a3);
      b0 = fused(L::load(sin + j), v0, b0);
      b1 = fused(L::load(sin + j + 2), v1, b1);
      b2 = fused(L::load(sin + j + 4), v2, b2);
      b3 = fused(L::load(sin + j + 6), v3, b3);
    }
    re = ((((((a0[0] + a0[1]) + a1[0]) + a1[1]) + a2[0]) + a2[1]) + a3[0]) + a3[1];
    im = ((((((b0[0] + b0[1]) + b1[0]) + b1[1]) + b2[0]) + b2[1]) + b3[0]) + b3[1];
  }
  for (std::size_t j = 8 * blocks; j < w; ++j) {
    re = std::fma(cos[j], x[j], re);
    im = std::fma(sin[j], x[j], im);
  }
  return {re, im};
}

// The seed of the one-series path and of IndicatorState::make: blocked_sums,
// except that a window of 4 to 7 prices first adds four single products,
// ((a0 + a1) + a2) + a3, and then folds in the rest.
Sums seed(const double* cos, const double* sin, std::span<const double> window);
inline Sums seed(const Twiddles& t, std::span<const double> window) {
  return seed(t.cos.data(), t.sin.data(), window);
}

// ---- what a bar needs of its window besides the transform --------------------

// The two bands of a bar's real part, from its window's price level (the
// octave of its largest price, price_level.hpp); zero <= flat:
//  - `zero`: at most this magnitude the real part counts as 0. A window's
//    sums carry rounding residue, of either sign, some ulps of its prices
//    times the terms summed and the bars slid; 2^-32 of the level is far
//    above that and far below any real part a moving window gives (about
//    one in 10^8 bars of a random walk comes as close to 0). Where the
//    exact transform is 0 (a window summing to nothing, as a tick grid gives
//    often) the sign of the residue would otherwise pick the phase.
//  - `flat`: at most this magnitude the real part gives no usable angle
//    (0.001 at a level of 64 to 128), and the phase is a half turn signed as
//    the real part.
// Both are +inf for a window whose prices are all the same, and NaN for
// one holding a price that is NaN or infinite (whose octave is +inf).
struct Bands {
  double flat, zero;
};

inline constexpr double kZeroPerOctave = 0x1p-32;

inline Bands bands_of_octave(double o) {
  if (o == std::numeric_limits<double>::infinity()) [[unlikely]]
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  return {price_level::flat_threshold(o), o * kZeroPerOctave};
}

// The largest octave of the window w[0 .. n − 1] (n >= 1) and the age of
// its newest price holding it (0 for w[n − 1]).
struct TopOctave {
  double octave;
  std::uint64_t age;
};
TopOctave top_octave(const double* w, std::uint64_t n);

// A window's bands, kept bar to bar over a history held in one run of memory
// (a bar's window is the P prices ending at its newest): O(1) a bar, but for
// a rescan of the window where its largest price falls an octave. A window
// whose P >= 2 prices are all the same has a transform of exactly 0,
// whatever residue its sums hold (after a long history more than any fixed
// band), an exact test. A window holding a price that is NaN or infinite
// has an octave of +inf.
class Watch {
 public:
  // The watch of the window w[0 .. period − 1], oldest first.
  static Watch over(const double* w, std::uint64_t period);

  // The window moved on by one bar to end at *newest, the previous newest at
  // newest[−1] and the window's oldest price at newest[1 − period].
  void push(const double* newest) {
    const double x = *newest;
    // Octaves compared as their bits: non-negative doubles (or +inf) order so.
    // Without a branch on whether x takes the octave over: prices hovering
    // about a power of two would mispredict it bar after bar.
    const std::uint64_t o = std::bit_cast<std::uint64_t>(x) & price_level::kExponentBits;
    if (o > octave_) [[unlikely]]
      set_octave(o);
    octave_age_ = o == octave_ ? 0 : octave_age_ + 1;
    if (octave_age_ >= period_) [[unlikely]] {
      const TopOctave top = top_octave(newest + 1 - static_cast<std::ptrdiff_t>(period_), period_);
      set_octave(std::bit_cast<std::uint64_t>(top.octave));
      octave_age_ = top.age;
    }
    same_ = x == newest[-1] ? same_ + 1 : 1;
  }

  Bands bands() const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return same_ >= still_at_ ? Bands{inf, inf} : bands_;
  }

 private:
  void set_octave(std::uint64_t o) {
    octave_ = o;
    bands_ = bands_of_octave(std::bit_cast<double>(o));
  }

  std::uint64_t period_ = 0;
  std::uint64_t still_at_ = 0;    // P where P >= 2 (a window of one price is never still), else never
  std::uint64_t octave_ = 0;      // the bits of the largest octave of the window
  Bands bands_{};                 // its bands
  std::uint64_t octave_age_ = 0;  // bars since the newest price of that octave
  std::uint64_t same_ = 0;        // the newest prices equal to the newest
};

// The bands of a series' bars a block at a time, over a history held in one
// run of memory: x[0 .. P − 1] is the window before bar 0, and bar t's window
// x[t + 1 .. t + P]. Where no window of a block can differ in its bands (all
// their prices of one finite octave, no two neighbours equal, so none still)
// the block takes that octave's bands in one pass over its prices; elsewhere
// a Watch steps bar by bar, made afresh over the window before the block
// where the block before took the short way.
class BandSource {
 public:
  BandSource(const double* x, std::uint64_t period) : x_(x), period_(period) {}

  // The bands of bars t0 .. t0 + n − 1 (n >= 1, t0 following the last block)
  // where no window among them can differ in its bands; else nothing, and
  // each() gives them.
  std::optional<Bands> uniform(std::size_t t0, std::size_t n) {
    const std::optional<Bands> b = uniform_span(x_ + t0 + 1, n - 1 + period_);
    if (b) stepping_ = false;
    return b;
  }

  // put(k, bands) for bars t0 + k, k < n, in order, by the Watch.
  template <class Put>
  void each(std::size_t t0, std::size_t n, Put&& put) {
    if (!stepping_) watch_ = Watch::over(x_ + t0, period_);
    stepping_ = true;
    Watch w = watch_;
    for (std::size_t k = 0; k < n; ++k) {
      w.push(x_ + t0 + period_ + k);
      put(k, w.bands());
    }
    watch_ = w;
  }

 private:
  // The bands of the octave of every price of span[0 .. m − 1] where they
  // all have that one finite octave and no two neighbours are equal.
  static std::optional<Bands> uniform_span(const double* span, std::size_t m);

  const double* x_;
  std::uint64_t period_;
  Watch watch_{};
  bool stepping_ = false;
};

// Bars a BandSource takes at a time.
inline constexpr std::size_t kBandBars = 64;

// Whether a window whose bands are `b` holds only finite prices.
inline bool finite_window(const Bands& b) { return b.flat == b.flat; }

// The bands of the window w[0 .. n − 1] by one scan, for windows whose
// length changes from bar to bar (the adaptive sine wave's); the same as a
// Watch's over that window.
inline Bands bands_of(const double* w, std::size_t n) {
  const double newest = w[n - 1];
  std::size_t same = 1;
  while (same < n && w[n - 1 - same] == newest) ++same;
  if (n >= 2 && same == n) return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  // Octaves are non-negative doubles (or +inf), ordered as their bits.
  std::int64_t top = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const auto o = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(w[j]) & price_level::kExponentBits);
    top = o > top ? o : top;
  }
  return bands_of_octave(std::bit_cast<double>(top));
}

// ---- one bar --------------------------------------------------------------

// The slide of the one-series path: the coefficient rotated by one step, the
// leaving price taken away and the entering one added at angle 0.
inline void slide(State& s, double entering, double leaving) {
  const double t = (-s.ip) * s.wi;
  const double u = std::fma(s.wr, s.rp, t);
  const double v = s.rp * s.wi;  // the real part before this bar
  s.ip = std::fma(s.wr, s.ip, v);
  s.rp = (entering - leaving) + u;
}

// The phase of rp + i·ip in [0, 2π], over double or lanes and the
// arctangent (the C library's, or lane_atan), under the bands of the bar's
// window. A real part within `zero` counts as +0.0. Where |rp| is at most
// `flat` the angle is a half turn, signed as ip (a NaN ip counts as not
// negative), so the result is 3π/2 for rp >= 0 and π/2 for rp < 0. NaN
// where rp or ip is not finite, as they are while the window holds a price
// that is not. One series calls the arctangent only where it is used; lanes
// compute it everywhere and keep it by mask.
template <class T, class Atan>
inline T phase(const T& rp, const T& ip, const T& flat, const T& zero, const Atan& atan) {
  namespace d = numeric::lane_math_detail;
  using numeric::select;
  const auto c = [](double v) { return numeric::splat<T>(v); };
  T a;
  if constexpr (std::is_same_v<T, double>) {
    if (!(std::isfinite(rp) && std::isfinite(ip))) [[unlikely]]
      return std::numeric_limits<double>::quiet_NaN();
    a = std::fabs(rp) > flat ? atan(ip / rp) : (ip < 0.0 ? -kPi : kPi);
  } else {
    const T q = atan(ip / rp);
    a = select(numeric::abs(rp) > flat, q, select(ip < c(0.0), c(-kPi), c(kPi)));
  }
  // Below −zero is below 0 outside the zero band (zero <= flat: inside it
  // the angle is the half turn).
  a = select(rp < -zero, a + c(kPi), a);
  a = a + c(kHalfPi);
  a = select(a < c(0.0), a + c(kTwoPi), a);
  a = select(a > c(kTwoPi), a + c(-kTwoPi), a);
  if constexpr (std::is_same_v<T, double>) {
    return a;
  } else {
    // +0.0 for finite parts (a phase is never −0.0), else NaN.
    return a + ((rp - rp) + (ip - ip));
  }
}

// Sine and lead sine of a phase on the one-series path, before their bounds
// (bound below).
struct Bar {
  double sine, lead;
};
inline Bar outputs(double phi) {
  const SinCos sc = sin_cos(phi);
  return {sc.sin, std::fma(sc.sin, kRootHalf, sc.cos * kRootHalf)};
}

// line[0 .. n − 1] brought within [−1, 1], a NaN staying NaN. Near a phase
// of π/4 or 5π/4 the lead's combination rounds an ulp beyond ±1 (a 0.01 tick
// grid reaches it). The C library's sine never leaves [−1, 1], so the
// one-series paths bound their leads alone, a block of cells after writing
// it: in the step the bound would lengthen each bar's chain. The lanes bound
// both lines in their step: their polynomial sine has no such guarantee.
// Out of line, as a pass called once a block leaves the loops around it as
// they are.
[[gnu::noinline]] inline void bound(double* line, std::size_t n) {
  using L = numeric::Lanes<4>;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) missing_bars::within(L::load(line + i), -1.0, 1.0).store(line + i);
  for (; i < n; ++i) line[i] = missing_bars::within(line[i], -1.0, 1.0);
}

// Where the slid sums are not finite but the window ending at *newest is (a
// price that was not has left it; `b` are its bands), the window summed
// afresh: the sums carry nothing of that price on.
inline void reopen(State& s, const double* newest, std::uint64_t period, const Bands& b, const double* cos,
                   const double* sin) {
  if (std::isfinite(s.rp) && std::isfinite(s.ip)) [[likely]]
    return;
  if (!finite_window(b)) return;
  const Sums sums = seed(cos, sin, std::span<const double>(newest + 1 - period, period));
  s.rp = sums.re;
  s.ip = sums.im;
}

// One bar of the one-series path over a history held in one run of memory:
// the window ends at *newest, whose bands are `b`, and the leaving price is
// newest[−period]; the sums slide (and reopen), then the phase and outputs.
inline Bar step(State& s, const double* newest, std::uint64_t period, const Bands& b, const double* cos,
                const double* sin) {
  slide(s, *newest, newest[-static_cast<std::ptrdiff_t>(period)]);
  reopen(s, newest, period, b, cos, sin);
  return outputs(phase<double>(s.rp, s.ip, b.flat, b.zero, [](double q) { return std::atan(q); }));
}

// Bars 0 .. n − 1 of the history x (x[0 .. period − 1] the window before bar
// 0) on the one-series path, bar t's outputs to cell t of each line; the
// window summed afresh after a bar where `watch` says so.
void run(State& s, window_watch::Watch& watch, const double* x, std::uint64_t period, std::size_t n,
         const double* cos, const double* sin, double* sine, double* lead);

// ---- the adaptive sine wave's factor tables -------------------------------

// Row P − 6 for the window lengths P = 6 .. 50; entry j < P at the angle
// (k · 2π) / P with k = P − 1 − j (the product rounded, then the quotient),
// from the C library's cos and sin; entries past P are 0.0.
inline constexpr std::size_t kTableRows = 45;
inline constexpr std::size_t kTableWidth = 50;
inline constexpr std::size_t kShortestCycle = 6;
using TwiddleTable = std::array<std::array<double, kTableWidth>, kTableRows>;

// The two tables, built together at the first use of either (thread-safe);
// one definition serves the one-series path and the lanes.
const TwiddleTable& MSW_COS_TWIDDLES();
const TwiddleTable& MSW_SIN_TWIDDLES();

// ---- entry points ----------------------------------------------------------

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// The shortest accepted series for a period count: P + 1, wrapping at the
// largest count as the Python min_data answers it (the checks saturate).
constexpr std::uint64_t min_data(std::uint64_t period) { return period + 1; }

// msw_sine and msw_lead for bars P .. n − 1.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<1>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::msw
