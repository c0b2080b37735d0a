#pragma once
// Linear regression over a sliding window: the least-squares line through the
// last p values placed at x = 1 (oldest) .. p (newest). The fit is carried as
// running sums that every bar updates in constant time, taken afresh from the
// window only at a bar where a value far larger than the rest leaves it
// (window_refresh.hpp). The time series forecast and the forecast oscillator
// hold the same sums and advance them with the same step, written once here
// over doubles and lane vectors; what differs between the three is a small
// description of their lines (LinregLines, tsf::TsfLines, fosc::FoscLines).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common.hpp"
#include "fault.hpp"
#include "indicator_types.hpp"
#include "numeric/fma_target.hpp"
#include "numeric/lanes.hpp"
#include "indicators/window_refresh.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::linreg {

// Between bars the sums describe the last p − 1 values at x = 1 .. p − 1,
// ready to take the next value at x = p.
struct State {
  double sum_x = 0.0;   // Σx over 1 .. p; fixed at the seed
  double sum_y = 0.0;   // the last p − 1 values
  double sum_xy = 0.0;  // Σ x·y over them, the oldest at x = 1
  double per = 0.0;     // 1 / (p·Σx² − (Σx)²); fixed at the seed, +inf for p = 1 (unguarded)

  ORVIK_JSON_RECORD(State, sum_x, sum_y, sum_xy, per)
};

// The sums over series[1 .. p), plain products and sums in increasing x;
// series[0] never enters a window. Needs p >= 1 and p values.
State seed(std::span<const double> series, std::uint64_t period);

// a·b + c. The one-series path rounds the product first; the lane kernels
// fuse it (one std::fma per lane) at the four places of the window step that
// use mul_add, so lanes and one series may differ in the last bits while the
// lanes agree with each other whatever the group size. The forecast is fused
// on both paths and calls fma itself.
template <bool Fused, class T>
inline T mul_add(const T& a, const T& b, const T& c) {
  if constexpr (Fused) {
    using numeric::fma;
    return fma(a, b, c);
  } else {
    return a * b + c;
  }
}

template <class T>
struct Line {
  T slope;
  T intercept;  // the line's value at x = 0
};

// y enters at x = p (w = p as a double); returns the line over the full window.
template <bool Fused, class S, class T>
inline Line<T> enter(S& s, const T& y, const T& w) {
  s.sum_xy = mul_add<Fused>(y, w, s.sum_xy);
  s.sum_y = s.sum_y + y;
  const T slope = mul_add<Fused>(s.sum_x, -s.sum_y, w * s.sum_xy) * s.per;
  // A true division: multiplying by 1 / p would round differently.
  const T intercept = mul_add<Fused>(slope, -s.sum_x, s.sum_y) / w;
  return {slope, intercept};
}

// `enter` up to its division: the slope and, in `intercept`, the intercept
// times w, for a caller that divides two bars' intercepts at once. The steps
// and their rounding are enter's own.
template <bool Fused, class S, class T>
inline Line<T> enter_undivided(S& s, const T& y, const T& w) {
  s.sum_xy = mul_add<Fused>(y, w, s.sum_xy);
  s.sum_y = s.sum_y + y;
  const T slope = mul_add<Fused>(s.sum_x, -s.sum_y, w * s.sum_xy) * s.per;
  return {slope, mul_add<Fused>(slope, -s.sum_x, s.sum_y)};
}

// Subtracting the full-window sum lowers every x by one and drops the oldest
// value's term (its x was 1); then the oldest value leaves the plain sum.
template <class S, class T>
inline void slide(S& s, const T& oldest) {
  s.sum_xy = s.sum_xy - s.sum_y;
  s.sum_y = s.sum_y - oldest;
}

// The regression sums of a running state (State, or a record holding them as
// `linreg_state`, as fosc's), one series or a lane.
template <class S>
inline auto& sums_of(S& s) {
  if constexpr (requires { s.linreg_state; }) return s.linreg_state;
  else return s;
}

// One bar of a description L (below) where the value leaving, *oldest, may
// be large beside its window (window_refresh::suspect held). The bar's lines
// are `bar`'s: its window still holds that value. Where the value leaves
// the p − 1 values the window keeps, oldest[1 .. p − 1]
// (window_refresh::leaves), and the sums before the bar are finite, the
// sums after the bar are taken afresh from those values as `seed` takes
// them, in place of the slide; elsewhere the bar is `bar` alone.
template <class L, bool Fused, class S>
inline std::array<double, L::outputs> bar_or_refresh(S& s, const double* newest, const double* oldest,
                                                     std::uint64_t p, double w, double w1) {
  const bool finite = window_refresh::finite(sums_of(s).sum_y, sums_of(s).sum_xy);
  const std::array<double, L::outputs> v = L::template bar<Fused>(s, *newest, *oldest, w, w1);
  if (finite && window_refresh::leaves(*oldest, std::span<const double>(oldest + 1, p - 1))) {
    const State fresh = seed(std::span<const double>(oldest, p), p);
    sums_of(s).sum_y = fresh.sum_y;
    sums_of(s).sum_xy = fresh.sum_xy;
  }
  return v;
}

// Output lines as cells to write; an empty line is not wanted.
template <std::size_t O>
using Cells = std::array<std::span<double>, O>;

// ---- the family's shared record and calculation --------------------------
//
// A description L of one indicator of the family:
//   using RunningState;                     // linreg::State, or fosc::State around one
//   static constexpr std::size_t outputs;   // main line, then the optional lines
//   static constexpr std::uint64_t lead;    // bars before the main line: its first value is bar p + lead − 1
//   static RunningState warm_up(std::span<const double> series, std::uint64_t p,
//                               const Cells<outputs>& lines);  // lines at full length, ending with the series
//   template <bool Fused, class S, class T>
//   static std::array<T, outputs> bar(S&, const T& y, const T& oldest, const T& w, const T& w1);
//   // optional: the main line alone written without testing the others'
//   // pointers on every bar (see cycle_main)
//   static constexpr bool main_alone = true;
//   // optional: two bars at once, each rounded as `bar` rounds it alone
//   static std::array<std::array<double, outputs>, 2> two_bars(RunningState&, const double* y,
//                                                              const double* oldest, double w, double w1);
// `bar` takes y at x = p, lets `oldest` leave and returns every line's value
// at that bar; w is p and w1 is p + 1, as doubles.

// The resumable record: the running state, the values that still have to
// leave the window (the last p − 1 inputs, oldest first) and the period.
template <class L>
struct Record {
  typename L::RunningState state{};
  std::vector<double> real;
  std::uint64_t period = 0;

  // The batch frames' constructor: `real` becomes the last p − 1 values of
  // `series` (which holds at least that many), p >= 1.
  static Record make(const typename L::RunningState& state, std::span<const double> series, std::uint64_t period);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // A saved state is outside input: the streaming step pairs each new bar
  // with the value p − 1 places before it in `real` and divides by p.
  std::optional<std::string> validate() const;

  ORVIK_JSON_RECORD(IndicatorState, state, real, period)
};

// The smallest accepted input length, p + lead, saturating: a period counted
// at the largest count asks for more values than any series holds.
template <class L>
constexpr std::uint64_t min_length(std::uint64_t period) {
  return common::sat_add(period, L::lead);
}

// Every line of one call: the main line `main` cells, each selected optional
// line `optional` cells, the others empty.
template <class L>
indicator_types::Outputs allocate(std::size_t main, std::size_t optional, indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out(L::outputs);
  out[0].resize(main);
  for (std::size_t k = 1; k < L::outputs; ++k)
    if (indicator_types::selected(flags, k - 1)) out[k].resize(optional);
  return out;
}

template <std::size_t O>
Cells<O> cells(indicator_types::Outputs& out) {
  Cells<O> c;
  for (std::size_t k = 0; k < O; ++k) c[k] = out[k];
  return c;
}

// Whether L writes its main line alone without a test per bar (see cycle_main).
template <class L>
constexpr bool main_alone() {
  if constexpr (requires { L::main_alone; }) return L::main_alone;
  else return false;
}

// Bars looked at by one window_refresh::next_suspect in suspect_in_pieces.
inline constexpr std::size_t kLookPiece = 256;

// The first bar in [from, to) where the value leaving, oldest[i] = newest[i
// − (p − 1)], is suspect beside newest[i], else to, looked for a piece of
// kLookPiece bars (or four windows) at a time: where the values of a
// stretch are not calm as a whole (a walk through 0), the pieces that are
// still pass by their range alone, and only the others are tested bar by
// bar. The lanes' look (linreg_simd::suspect), whose range found the run
// not calm as a whole.
inline std::size_t suspect_in_pieces(const double* newest, std::uint64_t p, std::size_t from, std::size_t to) {
  const std::size_t lag = p - 1, piece = std::max<std::size_t>(kLookPiece, 4 * lag);
  for (std::size_t t = from; t < to; t += piece) {
    const std::size_t n = std::min(piece, to - t);
    if (const std::size_t u = window_refresh::next_suspect(newest + t, lag, n); u < n) return t + u;
  }
  return to;
}

// The same, a stretch calm as a whole passed by one range: the look of the
// one-series loops.
inline std::size_t next_suspect(const double* newest, std::uint64_t p, std::size_t from, std::size_t to) {
  const std::size_t lag = p - 1, n = to - from;
  if (n >= 4 * lag && window_refresh::calm(newest + from - lag, n + lag)) [[likely]]
    return to;
  return suspect_in_pieces(newest, p, from, to);
}

// The loops of cycle. The state, the pointers, the weights and the bar
// count go by value, as parameters (a closure's captures live in memory):
// through references every output store might alias them, and the sums
// would make a round trip through memory on every bar. Which lines are
// written is decided once per call. The loops test nothing: the bars are
// looked at a stretch at a time before they run (window_refresh::stretches),
// and a bar where window_refresh::suspect holds takes bar_or_refresh alone.
//
// Every line, or each line's pointer tested on every bar.
template <class L>
void cycle_tested(typename L::RunningState& s, const double* newest, const double* oldest,
                  const std::array<double*, L::outputs>& out, const std::uint64_t p, const double w,
                  const double w1, const std::size_t bars) {
  const auto pass = []<bool Every>(typename L::RunningState r, const double* newest, const double* oldest,
                                   const std::array<double*, L::outputs> dst, const double w, const double w1,
                                   const std::size_t bars) {
    for (std::size_t i = 0; i < bars; ++i) {
      const std::array<double, L::outputs> v = L::template bar<false>(r, newest[i], oldest[i], w, w1);
#pragma GCC unroll 8
      for (std::size_t k = 0; k < L::outputs; ++k)
        if (Every || dst[k] != nullptr) dst[k][i] = v[k];
    }
    return r;
  };
  const bool every = std::ranges::none_of(out, [](const double* o) { return o == nullptr; });
  // Compiled for the FMA instructions too and chosen at run time: on the
  // baseline level the forecast's std::fma is otherwise a call into the
  // maths library on every bar.
  numeric::fma_target::dispatch([&] {
    window_refresh::stretches(
        bars, [&](std::size_t from, std::size_t to) { return next_suspect(newest, p, from, to); },
        [&](std::size_t from, std::size_t to) {
          std::array<double*, L::outputs> dst;
          for (std::size_t k = 0; k < L::outputs; ++k) dst[k] = out[k] == nullptr ? nullptr : out[k] + from;
          if (every)
            s = pass.template operator()<true>(s, newest + from, oldest + from, dst, w, w1, to - from);
          else
            s = pass.template operator()<false>(s, newest + from, oldest + from, dst, w, w1, to - from);
        },
        [&](std::size_t i) {
          const std::array<double, L::outputs> v = bar_or_refresh<L, false>(s, newest + i, oldest + i, p, w, w1);
          for (std::size_t k = 0; k < L::outputs; ++k)
            if (out[k] != nullptr) out[k][i] = v[k];
        });
  });
}

// The main line alone (the usual call) without a test of the other lines'
// pointers, two bars a step where the member has two_bars; for the members
// that choose it (main_alone). The regression line keeps cycle_tested: its
// loop waits on its carried sums, so those tests cost it nothing and the
// loop here did not beat it, where the forecast's gains without them. With
// every line, cycle_tested is the faster too.
template <class L>
void cycle_main(typename L::RunningState& s, const double* newest, const double* oldest, double* const main,
                const std::uint64_t p, const double w, const double w1, const std::size_t bars) {
  const auto pass = [](typename L::RunningState r, const double* newest, const double* oldest, double* const dst,
                       const double w, const double w1, const std::size_t bars) {
    std::size_t i = 0;
    if constexpr (requires { L::two_bars(r, newest, oldest, w, w1); }) {
      for (; i + 2 <= bars; i += 2) {
        const auto v = L::two_bars(r, newest + i, oldest + i, w, w1);
        dst[i] = v[0][0];
        dst[i + 1] = v[1][0];
      }
    }
    for (; i < bars; ++i) dst[i] = L::template bar<false>(r, newest[i], oldest[i], w, w1)[0];
    return r;
  };
  // As in cycle_tested, compiled for the FMA instructions too.
  numeric::fma_target::dispatch([&] {
    window_refresh::stretches(
        bars, [&](std::size_t from, std::size_t to) { return next_suspect(newest, p, from, to); },
        [&](std::size_t from, std::size_t to) {
          s = pass(s, newest + from, oldest + from, main + from, w, w1, to - from);
        },
        [&](std::size_t i) { main[i] = bar_or_refresh<L, false>(s, newest + i, oldest + i, p, w, w1)[0]; });
  });
}

// The one-series loop: one bar per value from values[p − 1] on, the bar at
// values[p − 1 + i] letting values[i] leave and writing cell i of every
// wanted line. The state must describe values[0 .. p − 1).
template <class L>
void cycle(std::span<const double> values, typename L::RunningState& s, std::uint64_t p,
           const Cells<L::outputs>& lines) {
  ORVIK_ASSERT(p >= 1, "regression window of period 0");
  if (values.size() < p) return;
  const std::size_t bars = values.size() - (p - 1);
  for (const std::span<double>& line : lines)
    ORVIK_ASSERT(line.empty() || line.size() >= bars, "regression output line shorter than its bars");
  const double w = static_cast<double>(p);
  const double w1 = static_cast<double>(p + 1);
  std::array<double*, L::outputs> out;
  for (std::size_t k = 0; k < L::outputs; ++k) out[k] = lines[k].empty() ? nullptr : lines[k].data();
  const double* newest = values.data() + (p - 1);
  if constexpr (main_alone<L>()) {
    if (out[0] != nullptr && std::ranges::count(out, nullptr) == static_cast<std::ptrdiff_t>(L::outputs) - 1)
      return cycle_main<L>(s, newest, values.data(), out[0], p, w, w1, bars);
  }
  cycle_tested<L>(s, newest, values.data(), out, p, w, w1, bars);
}

template <class L>
types::Result<indicator_types::Calculation<Record<L>>> calculate(const indicator_types::Inputs<1>& inputs,
                                                                 const std::array<double, 1>& options,
                                                                 indicator_types::OptionalOutputs flags) {
  // valid_period also refuses NaN, whose count of 0 has no window.
  if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
  const std::uint64_t p = common::to_count(options[0]);
  const std::span<const double> x = inputs[0];
  if (x.size() < min_length<L>(p)) return types::fail(types::IndicatorError::NotEnoughData);

  const std::size_t n = x.size();
  indicator_types::Calculation<Record<L>> result;
  result.outputs = allocate<L>(n - p - (L::lead - 1), n - p, flags);
  Cells<L::outputs> lines = cells<L::outputs>(result.outputs);
  typename L::RunningState s = L::warm_up(x, p, lines);
  // The warm-up wrote the optional lines' first lead − 1 cells; the loop
  // continues behind them, in step with the main line.
  for (std::size_t k = 1; k < L::outputs; ++k)
    if (!lines[k].empty()) lines[k] = lines[k].subspan(L::lead - 1);
  cycle<L>(x.subspan(L::lead), s, p, lines);
  result.state = Record<L>::make(s, x, p);
  return result;
}

template <class L>
Record<L> Record<L>::make(const typename L::RunningState& state, std::span<const double> series,
                          std::uint64_t period) {
  ORVIK_ASSERT(period >= 1 && series.size() >= period - 1, "regression record over too short a series");
  Record r;
  r.state = state;
  r.real.assign(series.end() - static_cast<std::ptrdiff_t>(period - 1), series.end());
  r.period = period;
  return r;
}

template <class L>
types::Result<indicator_types::Outputs> Record<L>::batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                                   indicator_types::OptionalOutputs flags) {
  if (auto ok = indicator_types::check_batch<1>(inputs); !ok) return types::fail(ok.error());
  const std::span<const double> y = inputs[0];
  const std::size_t m = y.size();
  indicator_types::Outputs out = allocate<L>(m, m, flags);
  real.insert(real.end(), y.begin(), y.end());
  cycle<L>(real, state, period, cells<L::outputs>(out));
  real.erase(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(m));
  return out;
}

template <class L>
std::optional<std::string> Record<L>::validate() const {
  if (period == 0) return "invalid state: `period` must be at least 1";
  if (real.size() != period - 1)
    return "invalid state: `real` holds " + std::to_string(real.size()) + " values, expected `period` - 1 = " +
           std::to_string(period - 1);
  return std::nullopt;
}

// ---- linear regression ----------------------------------------------------

// Lines: linreg (the line's value at the newest bar), linregslope, linregintercept.
struct LinregLines {
  using RunningState = State;
  static constexpr std::size_t outputs = 3;
  static constexpr std::uint64_t lead = 1;

  static State warm_up(std::span<const double> series, std::uint64_t p, const Cells<outputs>&) {
    return seed(series, p);
  }

  template <bool Fused, class S, class T>
  static std::array<T, outputs> bar(S& s, const T& y, const T& oldest, const T& w, const T&) {
    const Line<T> l = enter<Fused>(s, y, w);
    slide(s, oldest);
    return {mul_add<Fused>(l.slope, w, l.intercept), l.slope, l.intercept};
  }
};

using IndicatorState = Record<LinregLines>;
extern template struct Record<LinregLines>;

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

// Output order: linreg, linregslope, linregintercept; flag 0 selects the
// slope, flag 1 the intercept. Every line covers the last n − p bars.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1, saturating.
constexpr std::uint64_t min_data(std::uint64_t period) { return min_length<LinregLines>(period); }

}  // namespace orvik::indicators::linreg
