#pragma once
// Variable index dynamic average: an exponential-style average whose factor
// is alpha times the ratio of a short window's standard deviation to a long
// window's. Both windows are standard-deviation sums (indicators/stddev.hpp)
// advanced by that family's step (`stddev::step`), so the one-series
// path, streaming and every lane round each bar alike: five fused
// multiply-adds per bar, all std::fma.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "indicators/stddev.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::vidya {

// The optional values of one bar.
template <class T>
struct Bar {
  T vidya, short_mean, long_mean, short_dev, long_dev;
};

// How long the price has stood still (stddev::Stillness). A long window
// that holds one value throughout has deviations of 0 in truth, and what the
// running sums give is the rounding residue of their cancellation, which
// grows with the history behind the window: a long residue that falls under
// a short one of 1e-6 makes the factor 10^9 times alpha, and the average runs
// off to infinity within a few bars. Such a window takes the factor of two
// equal deviations instead, alpha, which is also what a window computed
// without residue gives; so do two windows that moved by less than their
// residue, whose deviations are both 0 (0 / 0 would be NaN for good). A
// still short window in a moving long one has the deviation 0, and the
// average holds.
using stddev::Stillness;

// The largest quotient of the two deviations that any series allows. The
// short window is the newest s values of the long one, so s * var_s <=
// l * var_l and sd_s / sd_l <= sqrt(l / s); the floors only lower it. On a
// nearly flat series (ticks of 1e-7 of the price) the deviations are mostly
// rounding residue and their quotient can be any size, far past this: the
// factor then exceeds 2 and the average swings off to infinity. A quotient
// past the bound is held at it, so a moving series, whose quotient cannot
// exceed it, keeps its bits.
inline double ratio_bound(std::uint64_t short_period, std::uint64_t long_period) {
  return std::sqrt(static_cast<double>(long_period) / static_cast<double>(short_period));
}

// The smoothing factor of a bar from its two deviations: alpha times their
// ratio, the ratio at most `most`; alpha itself where both are 0; and 0, the
// average holding, where the ratio is NaN: deviations that a window's sum of
// squares made infinite or NaN (a value whose square overflows, beyond 1e154)
// say nothing of how the series moves, and a NaN factor would stay in the
// average for good though the window lets the value go. A NaN price still
// makes the average NaN, through its difference from it.
template <class T>
[[gnu::always_inline]] inline T factor(const T& short_dev, const T& long_dev, const T& alpha, const T& most) {
  const T ratio = short_dev / long_dev;
  const T zero = numeric::splat<T>(0.0);
  // The deviations are +0, positive, infinite or NaN, so the ratio is at
  // least +0 where it is a number: the processor's max against 0 hands a
  // NaN over to that 0 (whose factor is 0), and its min against `most`
  // bounds the rest, one instruction each where tests and selects took two.
  const T bounded = numeric::min_or_second(numeric::max_or_second(ratio, zero), most);
  // Their sum is 0 exactly where both are: neither is below +0, and a sum
  // of numbers above 0 does not round to 0. One test where two took a test
  // each and their conjunction.
  return numeric::select(short_dev + long_dev == zero, alpha, bounded * alpha);
}

// One bar over anything holding `short_state`, `long_state` and `prev_vidya`
// (a State, or the lanes of K states): x enters both windows, o_s leaves the
// short one and o_l the long one. `most` is ratio_bound of the periods;
// `short_flat` and `flat` mark a short and a long window that are still (a
// bool, or a lane mask).
template <class S, class T, class M>
[[gnu::always_inline]] inline Bar<T> step(S& s, const T& x, const T& o_s, const T& o_l, const T& m_s, const T& m_l,
                                          const T& alpha, const T& most, const M& short_flat, const M& flat) {
  using numeric::fma;
  using numeric::select;
  if constexpr (std::is_same_v<T, double>) {
    // Both roots as one pair (stddev::deviations_of).
    const stddev::Moments<T> sh = stddev::advance(s.short_state, x, o_s, m_s);
    const stddev::Moments<T> lo = stddev::advance(s.long_state, x, o_l, m_l);
    const auto [short_dev, long_dev] = stddev::deviations_of(sh.deviation, short_flat, lo.deviation, flat);
    s.prev_vidya = fma(x - s.prev_vidya, factor(short_dev, long_dev, alpha, most), s.prev_vidya);
    return {s.prev_vidya, sh.mean, lo.mean, short_dev, long_dev};
  } else {
    // Lanes take each window's root in its own step: with both windows'
    // moments live at once, more values stand across each lane's std::fma,
    // a call on the baseline level. The root is stddev::deviation_of's, its
    // variance first raised to +0 (the processor's max hands a NaN on as it
    // is): a variance is never -0 (the sums start from +0, and a fused sum
    // that cancels exactly is +0), so a variance below 0 has the root +0, as
    // there, in two operations where a test, its union with `still` and the
    // clearing took three.
    const T zero = numeric::splat<T>(0.0);
    const auto deviation = [&](const T& variance, const M& still) __attribute__((always_inline)) {
      return numeric::cleared(numeric::sqrt(numeric::max_or_second(zero, variance)), still);
    };
    const stddev::Moments<T> sh = stddev::advance(s.short_state, x, o_s, m_s);
    const T short_dev = deviation(sh.deviation, short_flat);
    const stddev::Moments<T> lo = stddev::advance(s.long_state, x, o_l, m_l);
    const T long_dev = deviation(lo.deviation, flat);
    s.prev_vidya = fma(x - s.prev_vidya, factor(short_dev, long_dev, alpha, most), s.prev_vidya);
    return {s.prev_vidya, sh.mean, lo.mean, short_dev, long_dev};
  }
}

// The five output lines of one calculation; optional ones empty when not
// selected.
using Lines = std::array<std::span<double>, 5>;

struct State {
  stddev::State short_state;
  stddev::State long_state;
  double prev_vidya = 0.0;

  // The warm-up over bars 0 .. l - 1, in plain arithmetic: writes the seed
  // into out[0][0] and the short mean and deviation of bars s .. l - 1 into
  // the first cells of out[1] and out[3] where they are not empty. Needs
  // 1 <= s <= l, l >= 2 and l values.
  static State init_state(std::uint64_t s, std::uint64_t l, std::span<const double> x, double alpha,
                          const Lines& out);

  ORVIK_JSON_RECORD(State, short_state, long_state, prev_vidya)
};

// Bars `window`[l ...] from the state after the bar before them, each bar's
// cells from index 0 of each line. The lanes run a lane through it where its
// short window is summed afresh at every bar: it takes those bars two at a
// time, where a lane's step takes them one by one and then sums them again.
void run(State& st, std::span<const double> window, std::uint64_t s, std::uint64_t l, double m_s, double m_l,
         double alpha, const Lines& out);

// `run` over two series at once, `window`[g] and out[g] lane g's, both of
// `bars` bars after their windows and of one pair of periods whose short
// window is summed afresh at every bar (1 <= s <= window_watch::kShort < l):
// the lanes' bars go side by side, each lane's values bit for bit its own
// run's, where one series alone waits on each bar's average before the next.
void run_pair(const std::array<State*, 2>& st, const std::array<const double*, 2>& window, std::size_t bars,
              std::uint64_t s, std::uint64_t l, double m_s, double m_l, double alpha,
              const std::array<Lines, 2>& out);

struct IndicatorState {
  State state;
  std::vector<double> real;  // the last `long` inputs, oldest first
  std::pair<std::uint64_t, std::uint64_t> periods{};
  std::pair<double, double> multipliers{};  // 1 / short, 1 / long
  double alpha = 0.0;

  static IndicatorState make(std::span<const double> x, const State& state, std::uint64_t s, std::uint64_t l,
                             double m_s, double m_l, double alpha);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads the values s and l bars back out of `real`.
  std::optional<std::string> validate() const;
  // A state saved without its windows' watches: the windows' own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, state, real, periods, multipliers, alpha)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 3;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 3>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// The option tests (alpha in (0, 1), a NaN alpha failing it; 1 <= short <
// long, on the doubles), and the refusal of what they let through but no
// window serves: a NaN period, or a long period truncating below 2.
types::Result<void> check_options(const std::array<double, 3>& options);

// The output lengths of a series of n >= l values, in output order; 0 for
// what `flags` leave out.
std::array<std::size_t, 5> lengths(std::uint64_t s, std::uint64_t l, std::size_t n,
                                   indicator_types::OptionalOutputs flags);

}  // namespace orvik::indicators::vidya
