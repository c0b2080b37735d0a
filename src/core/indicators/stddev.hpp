#pragma once
// Population standard deviation of a rolling window, with the window mean as
// its optional output. The window is carried by two running sums, `sum` and
// `sum_sq`, each updated by one entering and one leaving value per bar, and
// taken afresh from the window only where everything it holds has fallen far
// below the largest value the sums took in (window_watch.hpp). Bollinger
// Bands, volatility, VIDYA and
// every lane kernel of the family hold a `State` and advance it with `step`
// below, so all of them round each bar alike; they differ only in how the
// sums are seeded (`init_state` fuses each square into the sum,
// `init_rounded` rounds it first).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "indicator_types.hpp"
#include "numeric/fma_chain.hpp"
#include "numeric/lane_pairs.hpp"
#include "numeric/lanes.hpp"
#include "indicators/stillness.hpp"
#include "indicators/window_watch.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::stddev {

// The sums over one window, and what they took in since they were taken
// from it (window_watch.hpp).
struct State {
  double sum = 0.0;
  double sum_sq = 0.0;
  window_watch::Watch watch;

  // Over all of `values`, in order: sum_sq = fma(x, x, sum_sq), both from +0.
  static State init_state(std::span<const double> values);
  // Over all of `values`, in order, each square rounded before it is added;
  // both sums start at `zero` (Bollinger Bands start from -0.0).
  static State init_rounded(std::span<const double> values, double zero = 0.0);
  // The same sums with the watch left unset: where a walk takes its sums
  // afresh, the decision finds the window's watch itself, and a second look
  // over the window would cost as much as the sums.
  static State fused_sums(std::span<const double> values);
  static State rounded_sums(std::span<const double> values, double zero = 0.0);

  // The watch of sums just taken from `values` (a state saved without one
  // takes its window's).
  static window_watch::Watch watch_of(std::span<const double> values);

  ORVIK_JSON_RECORD(State, sum, sum_sq, watch)
};

// The rounded seed over anything holding `sum` and `sum_sq` (a State, or the
// sums of lanes side by side): values 0 .. n − 1 in order, value(j) giving
// value j (a double, or value j of every lane), each added to the sum and its
// square, rounded first, to the sum of squares.
template <class S, class Value>
inline void seed_rounded(S& s, std::uint64_t n, Value&& value) {
  window_watch::afresh_each(0, n, [&](std::uint64_t j) {
    const auto x = value(j);
    s.sum = s.sum + x;
    s.sum_sq = s.sum_sq + x * x;
  });
}

// A window's two sums in a kernel's number type: of one series (a double
// each), or of a pair of lanes side by side.
template <class T>
struct Sums {
  T sum;
  T sum_sq;
};

// The sums of `count` values from first[0] on, of one series (a pointer) or
// of a pair of lanes (a pointer of each, lane_walk::PairTap), lane by lane,
// both from +0: each square fused into the sum of squares (fused_sums_over)
// or rounded before it is added (rounded_sums_over, seed_rounded).
template <class P>
[[gnu::always_inline]] inline auto fused_sums_over(const P& first, std::uint64_t count) {
  using T = std::remove_cvref_t<decltype(first[0])>;
  Sums<T> s{numeric::splat<T>(0.0), numeric::splat<T>(0.0)};
  window_watch::afresh_each(0, count, [&](std::uint64_t k) {
    const T x = first[k];
    s.sum = s.sum + x;
    s.sum_sq = numeric::fma(x, x, s.sum_sq);
  });
  return s;
}
template <class P>
[[gnu::always_inline]] inline auto rounded_sums_over(const P& first, std::uint64_t count) {
  using T = std::remove_cvref_t<decltype(first[0])>;
  Sums<T> s{numeric::splat<T>(0.0), numeric::splat<T>(0.0)};
  seed_rounded(s, count, [&](std::uint64_t j) { return first[j]; });
  return s;
}

// In the header: a walk takes a short window's sums afresh at every bar.
inline State State::fused_sums(std::span<const double> values) {
  const Sums<double> s = fused_sums_over(values.data(), values.size());
  return {s.sum, s.sum_sq, {}};
}

inline State State::rounded_sums(std::span<const double> values, double zero) {
  State s{zero, zero, {}};
  seed_rounded(s, values.size(), [&](std::uint64_t j) { return values[j]; });
  return s;
}

// A still window's running sums give the rounding residue of their
// cancellation, not 0: it grows with the history behind the window and
// differs between seedings (1e-6 at a price of 100 on one path, the floor on
// another). Stillness decides such a window exactly.
using stillness::Stillness;

// What one bar gives: the window mean and the deviation.
template <class T>
struct Moments {
  T mean;
  T deviation;
};

// The deviation from the window's variance: 0 where the window is `still`
// (a bool, or a lane mask) or the variance is not above 0 (a rounding
// residue of a window that barely moved), the root elsewhere. No floor of
// its own: any fixed one would be a price, larger than the deviation of a
// moving window at the price of a small coin. A NaN variance (a NaN or an
// infinity has entered the sums) stays NaN.
template <class T, class M>
[[gnu::always_inline]] inline T deviation_of(const T& variance, const M& still) {
  const T zero = numeric::splat<T>(0.0);
  return numeric::cleared(numeric::sqrt(variance), still | (variance <= zero));
}

// The sums of anything holding `sum` and `sum_sq` (a State, or the lanes of
// K states) moved by one bar: `newest` enters the window and `oldest` leaves
// it, each sum by the difference of the two, formed first. The square of the
// leaving value is rounded on its own, the entering one's fused into the
// difference.
template <class S, class T>
[[gnu::always_inline]] inline void slide(S& s, const T& newest, const T& oldest) {
  using numeric::fma;
  s.sum = s.sum + (newest - oldest);
  s.sum_sq = s.sum_sq + fma(newest, newest, -(oldest * oldest));
}

// The mean of a window's sums and, in `deviation`, their variance, before
// its root.
template <class T>
[[gnu::always_inline]] inline Moments<T> variance_of(const T& sum, const T& sum_sq, const T& multiplier) {
  using numeric::fma;
  const T mean = multiplier * sum;
  return {mean, fma(sum_sq, multiplier, -(mean * mean))};
}

// `slide`, then `variance_of` the new sums.
template <class S, class T>
[[gnu::always_inline]] inline Moments<T> advance(S& s, const T& newest, const T& oldest, const T& multiplier) {
  slide(s, newest, oldest);
  return variance_of(s.sum, s.sum_sq, multiplier);
}

// `advance`, then the deviation of the variance it leaves in `deviation`.
template <class S, class T, class M>
[[gnu::always_inline]] inline Moments<T> step(S& s, const T& newest, const T& oldest, const T& multiplier,
                                              const M& still) {
  const Moments<T> m = advance(s, newest, oldest, multiplier);
  return {m.mean, deviation_of(m.deviation, still)};
}

// deviation_of for two windows at once. On plain doubles both roots go
// through one two-lane instruction: the square root unit takes a pair in the
// time of one value, and each lane is rounded as its own root.
template <class T, class M>
[[gnu::always_inline]] inline std::array<T, 2> deviations_of(const T& first, const M& first_still, const T& second,
                                                             const M& second_still) {
#ifdef __SSE2__
  if constexpr (std::is_same_v<T, double>) {
    const numeric::v2d roots = __builtin_ia32_sqrtpd(numeric::v2d{first, second});
    return {numeric::cleared(roots[0], first_still | (first <= 0.0)),
            numeric::cleared(roots[1], second_still | (second <= 0.0))};
  }
#endif
  return {deviation_of(first, first_still), deviation_of(second, second_still)};
}

// Two bars slid into the sums one after the other, their windows' moments
// as one pair of lanes, each lane rounded as its bar alone, the deviation 0
// where `still` finds the window still.
template <class S>
[[gnu::always_inline]] inline Moments<numeric::Lanes<2>> two_bars(S& s, stillness::Count& still,
                                                                          const double* newest, const double* oldest,
                                                                          std::uint64_t p,
                                                                          const numeric::Lanes<2>& multiplier) {
  using Two = numeric::Lanes<2>;
  slide(s, newest[0], oldest[0]);
  const double sum = s.sum, sum_sq = s.sum_sq;
  const bool still_first = still.next(newest[0], p);
  slide(s, newest[1], oldest[1]);
  const bool still_second = still.next(newest[1], p);
  namespace pairs = numeric::lane_pairs;
  const Moments<Two> m = variance_of(pairs::pair<2>(sum, s.sum), pairs::pair<2>(sum_sq, s.sum_sq), multiplier);
  return {m.mean, deviation_of(m.deviation, pairs::mask<2>(still_first, still_second))};
}

// The lane mask of four bars' flags, lane b from still[b].
[[gnu::always_inline]] inline auto four_mask(const std::array<bool, 4>& still) {
  const auto m = [&](std::size_t b) -> std::int64_t { return still[b] ? -1 : 0; };
#ifdef __AVX__
  return numeric::QuadMask{numeric::v4m{m(0), m(1), m(2), m(3)}};
#else
  numeric::Mask<4> out;
  out.p[0] = numeric::v2m{m(0), m(1)};
  out.p[1] = numeric::v2m{m(2), m(3)};
  return out;
#endif
}

// The bars of a deviation window over window[period ...], bar i taking in
// window[i + period] and giving back window[i], from `state`: the sums slide
// bar by bar, two bars' moments taken as a pair of lanes (two_bars), and
// after a bar where the watch says so (window_watch::run) they are taken
// afresh from the window by `fresh(first, count)`, the path's own seed over
// first[0 .. count) (a pointer, or a pair of lanes), returning its Sums.
// `two(i, moments)` takes bars i and i + 1 as a pair of lanes,
// `one(i, moments)` bar i alone; both see the deviation of a still window as
// 0.
template <class Fresh, class Two, class One>
[[gnu::always_inline]] inline void walk(State& state, std::span<const double> window, std::uint64_t period,
                                        double multiplier, Fresh&& fresh, Two&& two, One&& one) {
  struct Carry {
    double sum, sum_sq;
    stillness::Count still;
  };
  const double* const newest = window.data() + period;
  const double* const oldest = window.data();
  // The factors, the pointers and the lines' closures copied in: read
  // through the closure they would be loaded again after every output store,
  // which might alias them.
  const auto pass = [=](Carry c, std::size_t from, std::size_t to) {
    const double* const in = newest;
    const double* const out = oldest;
    const std::uint64_t p = period;
    const double f = multiplier;
    const numeric::Lanes<2> f2 = numeric::Lanes<2>::splat(f);
    auto pair = two;
    auto single = one;
    std::size_t i = from;
    for (; i + 2 <= to; i += 2) pair(i, two_bars(c, c.still, in + i, out + i, p, f2));
    for (; i < to; ++i) single(i, step(c, in[i], out[i], f, c.still.next(in[i], p)));
    return c;
  };
  // A stretch runs in a function of its own (window_watch::run), outside the
  // body compiled for the FMA instructions: it chooses its body again.
  const auto plain = [=](Carry c, std::size_t from, std::size_t to) {
    numeric::fma_chain::flattened([&] { c = pass(c, from, to); });
    return c;
  };
  // Bars whose sums are taken afresh come as stretches (a window of three
  // or fewer values is at every bar), the window's span a constant where it
  // is short (by_span), so that `fresh` sums it in straight-line code; two
  // bars at a time, their windows side by side as a pair of lanes (lane 1's
  // window one value on from lane 0's, both read in one load per value),
  // their moments and roots as pass pairs them. The stretch finds the scale
  // of the values it takes in as it goes, where the decision (which follows
  // it) asks, so that the decision does not read the chunk again.
  const auto careful = [=]<class... Seen>(Carry c, std::size_t from, std::size_t to, Seen&... seen) {
    using Lanes2 = numeric::Lanes<2>;
    // Values k of the windows of two adjacent bars, from `at`, as a pair.
    struct Adjacent {
      const double* at;
      Lanes2 operator[](std::uint64_t k) const { return Lanes2::load(at + k); }
    };
    [[maybe_unused]] window_watch::PairScaling scaling;
    numeric::fma_chain::flattened([&] {
      const double* const in = newest;
      const double* const out = oldest;
      const std::uint64_t p = period;
      const double f = multiplier;
      const Lanes2 f2 = Lanes2::splat(f);
      auto pair = two;
      auto single = one;
      window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
        const std::uint64_t count = span;
        std::size_t i = from;
        if constexpr (!std::is_integral_v<decltype(span)>) {
          // A short window's four bars at once, their windows side by side
          // as four lanes (lane b's window b values on from lane 0's), each
          // lane rounded as its bar alone, handed on as two pairs: two bars
          // at a time, the fresh sums' operations filled what a core issues.
          using numeric::Quad;
          struct Four {
            const double* at;
            Quad operator[](std::uint64_t k) const { return Quad::load(at + k); }
          };
          const Quad f4 = Quad::splat(f);
          for (; i + 4 <= to; i += 4) {
            if constexpr (sizeof...(Seen) != 0) scaling.add(Quad::load(in + i));
            std::array<bool, 4> still;
#pragma GCC unroll 4
            for (std::size_t b = 0; b < 4; ++b) still[b] = c.still.next(in[i + b], p);
            const Sums<Quad> s = fresh(Four{out + i + 1}, count);
            c.sum = s.sum[3];
            c.sum_sq = s.sum_sq[3];
            const Moments<Quad> m = variance_of(s.sum, s.sum_sq, f4);
            const Moments<Quad> d{m.mean, deviation_of(m.deviation, four_mask(still))};
            const auto mean = numeric::pairs_of(d.mean), deviation = numeric::pairs_of(d.deviation);
            pair(i, Moments<Lanes2>{mean[0], deviation[0]});
            pair(i + 2, Moments<Lanes2>{mean[1], deviation[1]});
          }
        } else {
          for (; i + 2 <= to; i += 2) {
            if constexpr (sizeof...(Seen) != 0) scaling.add(Lanes2::load(in + i).p[0]);
            const bool still_first = c.still.next(in[i], p);
            const bool still_second = c.still.next(in[i + 1], p);
            const Sums<Lanes2> s = fresh(Adjacent{out + i + 1}, count);
            c.sum = s.sum[1];
            c.sum_sq = s.sum_sq[1];
            const Moments<Lanes2> m = variance_of(s.sum, s.sum_sq, f2);
            const auto still = numeric::lane_pairs::mask<2>(still_first, still_second);
            pair(i, Moments<Lanes2>{m.mean, deviation_of(m.deviation, still)});
          }
        }
        for (; i < to; ++i) {
          const bool still = c.still.next(in[i], p);
          if constexpr (sizeof...(Seen) != 0) scaling.add(in[i]);
          const Sums<double> s = fresh(out + i + 1, count);
          c.sum = s.sum;
          c.sum_sq = s.sum_sq;
          const Moments<double> m = variance_of(c.sum, c.sum_sq, f);
          single(i, Moments<double>{m.mean, deviation_of(m.deviation, still)});
        }
      });
    });
    (seen.set(0, scaling.scale()), ...);
    return c;
  };
  const Carry c = window_watch::run<window_watch::Order::after>(
      Carry{state.sum, state.sum_sq, stillness::Count::of(window.first(period))}, state.watch, period,
      window.size() - period, window_watch::Values{newest}, plain, careful);
  state.sum = c.sum;
  state.sum_sq = c.sum_sq;
}

struct IndicatorState {
  std::vector<double> real;  // the last `period` inputs, oldest first
  State state;               // carries the rounding of every update since the seed
  std::uint64_t period = 0;
  double multiplier = 0.0;  // 1.0 / period

  // The multi-lane frames build their states with this: `real` becomes a copy
  // of the last `period` values of `series`.
  static IndicatorState make(std::span<const double> series, std::uint64_t period, const State& state,
                             double multiplier);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The streaming step pairs each new bar with the value `period` places
  // before it in `real`.
  std::optional<std::string> validate() const;
  // A state saved without a watch: its window's.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, real, state, period, multiplier)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// Advances `state` over window[period ...], bar i leaving with window[i];
// writes one deviation per bar into `deviation` and, when `mean` is not
// empty, one mean.
void run(State& state, std::span<const double> window, std::uint64_t period, double multiplier,
         std::span<double> deviation, std::span<double> mean);

}  // namespace orvik::indicators::stddev
