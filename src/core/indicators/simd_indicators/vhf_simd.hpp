#pragma once
// The vertical horizontal filter in lanes, two ways. `track`: K filter
// states gathered into lane vectors (SimdState), their trackers stepped bar
// by bar and each lane whose extreme leaves its window rescanned alone
// (ring_buffer::lane_window_extremes), the sums and outputs the one-series
// arithmetic on lanes, over the core's own states (vhf::State). `run`: a lane's record (`Lane`: its window's two trackers
// and its running sum of changes) with its extremes as rows of
// extreme_rows.hpp (both sides over the lane's own series), with the
// one-series arithmetic (vhf::advance_sum, vhf::value; the sum taken afresh
// where the one-series sum is, window_watch.hpp; a bar the running sum
// cannot decide settled from its window, vhf::settle, or where the sum may
// have stopped being a number, the piece again through vhf::bars) and its
// rescans of windows holding a NaN (vhf::kScans), so every lane is the
// one-series calculation bit for bit.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <tuple>
#include <type_traits>

#include "fault.hpp"
#include "indicators/change_watch.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_states.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/vhf.hpp"
#include "indicators/window_watch.hpp"
#include "ring_buffer/lane_window_extremes.hpp"

namespace orvik::indicators::simd_indicators::vhf_simd {

template <class T>
struct Lane : extreme_lanes::Range<T> {
  T sum{};  // the changes of the current bar's window
  auto fields() { return std::tuple_cat(extreme_lanes::Range<T>::fields(), std::tie(sum)); }
  std::uint64_t period = 0;
  window_watch::Watch watch;
};

inline Lane<double> lane(const indicators::vhf::State& s, std::uint64_t period) {
  return {extreme_lanes::range(s), s.sum, period, s.watch};
}
inline indicators::vhf::State state(const Lane<double>& l) {
  indicators::vhf::State s;
  extreme_lanes::put_range(l, s);
  s.sum = l.sum;
  s.watch = l.watch;
  return s;
}

// What the watched walk needs of a lane (lane_walk::watched), over the taps
// of `run`: the bar's change, and its sum taken afresh from the window as
// the seed takes it, and the value a fresh sum decides (a window holding a
// NaN left NaN, as the step leaves it, for the pass after the walk).
struct Watched {
  static constexpr std::array<std::size_t, 2> reads{0, 1};  // the taps magnitude reads
  static constexpr bool refresh_is_whole = true;  // the step moves the sum alone
  template <class T>
  static T magnitude(const std::array<const double*, 6>& at, std::ptrdiff_t t) {
    if constexpr (std::is_same_v<T, double>) return change_watch::skipping(at[0][t], at[1][t]);
    else return change_watch::skipping(T::load(at[0] + t), T::load(at[1] + t));
  }
  static std::uint64_t span(const Lane<double>& s) { return s.period; }
  // Over one lane (double, pointer taps) or a pair of lanes alike `like`.
  // A short window's changes (three or fewer, summed afresh at every bar)
  // in straight-line code, the period a constant in each branch (by_span):
  // the branch goes one way for the whole run.
  template <class R, class At, class Like>
  [[gnu::always_inline]] static auto refresh(R& after, const R&, const At& at, const Like& like) {
    after.sum = window_watch::by_span(like.period, [&](const auto span) __attribute__((always_inline)) {
      return indicators::vhf::changes_of(at[0], span);
    });
    return std::array{indicators::vhf::fresh_value(at[5][0], at[4][0], after.sum)};
  }
  // A lane whose window of three or fewer changes is summed afresh at every
  // bar runs alone: four bars at a time, each bar's changes from loads of its
  // prices shifted by a bar and its value four to an operation, where a pair
  // of lanes took such bars one at a time, each lane's prices loaded apart.
  // Summed and decided as `refresh`; a bar that slides steps as lane_step.
  static void alone(Lane<double>& r, const std::array<const double*, 6>& at, const std::array<double*, 1>& lines,
                    std::size_t run) {
    using numeric::Quad;
    struct Carry {
      double sum;
    };
    // Bar i's price k bars on, four bars at a time.
    struct Four {
      const double* at;
      Quad operator[](std::ptrdiff_t k) const { return Quad::load(at + k); }
    };
    const std::uint64_t p = r.period;
    const double* const x = at[0];
    double* const out = lines[0];
    const auto plain = [=](Carry c, std::size_t from, std::size_t to) {
      for (std::size_t t = from; t < to; ++t) {
        c.sum = indicators::vhf::advance_sum(c.sum, x[t], at[1][t], at[2][t] - at[3][t]);
        out[t] = indicators::vhf::value(at[5][t], at[4][t], c.sum);
      }
      return c;
    };
    const auto careful = [=](Carry c, std::size_t from, std::size_t to) {
      window_watch::by_span(p, [&](const auto span) __attribute__((always_inline)) {
        std::size_t t = from;
        if constexpr (!std::is_integral_v<decltype(span)>) {
          for (; t + 4 <= to; t += 4) {
            const Quad sum = indicators::vhf::changes_of(Four{x + t}, span);
            indicators::vhf::fresh_value(Quad::load(at[5] + t), Quad::load(at[4] + t), sum).store(out + t);
            c.sum = sum[3];
          }
        }
        for (; t < to; ++t) {
          c.sum = indicators::vhf::changes_of(x + t, span);
          out[t] = indicators::vhf::fresh_value(at[5][t], at[4][t], c.sum);
        }
      });
      return c;
    };
    const Carry c = window_watch::run<window_watch::Order::after>(
        Carry{r.sum}, r.watch, p, run, window_watch::of(change_watch::Skipping{}, x, at[1]), plain, careful);
    r.sum = c.sum;
  }
};

// K filter states as lane vectors, lane l the l-th state's: its two
// trackers (extreme_states::RangeState) and its running sum. The list holds
// exactly K states.
template <std::size_t K>
struct SimdState : extreme_states::RangeState<K> {
  using State = indicators::vhf::State;
  using Range = extreme_states::RangeState<K>;

  Lanes<K> sum;

  static SimdState make(std::span<State* const> states) {
    ORVIK_ASSERT(states.size() == K, "a vhf lane group of another size than its lanes");
    Lanes<K> sum = Lanes<K>::zero();
    for (std::size_t l = 0; l < K; ++l) sum.set(l, states[l]->sum);
    return {Range::make(states), sum};
  }

  // Lane l back into the l-th state: the sums, the maximum trackers, the
  // minimum trackers.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() == K, "a vhf lane group of another size than its lanes");
    for (std::size_t l = 0; l < K; ++l) states[l]->sum = sum[l];
    Range::write_states(states);
  }
};

// The lane kernels of both forms rescan by single values up to a period of
// 14 (extreme_lanes::rescan_of).
inline constexpr std::uint64_t kStraightUpTo = 14;

// Sets `bit` in fresh[t] for each of the `len` bars from `bar` after which a
// lane's sums are taken afresh, decided as the rows' walk decides a lane
// (lane_walk::Decided over Watched, whose magnitudes read the bar and the
// one before it). Out of line (`track` flattens what it calls), so that the
// decision's loops compile once, not once per lane count.
[[gnu::noinline]] inline void mark_fresh(window_watch::Watch& watch, std::uint64_t period, const double* bar,
                                         std::size_t len, std::uint32_t* fresh, std::uint32_t bit) {
  Lane<double> lane{};
  lane.period = period;
  lane.watch = watch;
  Lane<double>* const record = &lane;
  std::array<std::array<const double*, 6>, 1> taps{};
  taps[0][0] = bar;
  taps[0][1] = bar - 1;
  lane_walk::Decided<Watched, 1, 6, Lane<double>> decided(taps, &record, len);
  if (!decided.plain(0, len))
    for (std::size_t t = 0; t < len; ++t)
      if (decided.fresh(t) != 0) fresh[t] |= bit;
  decided.keep(&record);
  watch = lane.watch;
}

// One run of K filter states stepped together: lane l's period is
// period(l) (its input window holds period(l) + 1 values before the run),
// its window rescanned by single values up to a period of kStraightUpTo
// and as the one-series path rescans it where it holds a NaN (vhf::kScans).
// As on the one-series
// path, a lane's sum is taken afresh from its window where its watch says so
// (window_watch.hpp: each lane's bars decided ahead of the loop, a stretch
// at a time), and a bar whose running sum does not decide its value is
// settled from its window (vhf::settle). Shared: the
// lanes are option sets of one series, every lane at the same bar.
template <std::size_t K, bool Shared, class Period>
[[gnu::flatten]] void track(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                            road_train::LaneStates<indicators::vhf::State, K> states, Period&& period) {
  namespace lw = ring_buffer::lane_window_extremes;
  const std::size_t run = lane_walk::run_of<K>(outputs);
  std::array<std::size_t, K> periods{};
  std::array<lw::Scan, K> scans{};
  Counts<K> lane_periods = Counts<K>::zero();
  std::array<const double*, K> first{}, at{};
  std::array<double*, K> out{};
  for (std::size_t l = 0; l < K; ++l) {
    periods[l] = period(l);
    lane_periods.set(l, periods[l]);
    scans[l] = extreme_lanes::rescan_of(periods[l], kStraightUpTo);
    first[l] = inputs[l][0].data();
    at[l] = first[l] + periods[l] + 1;
    out[l] = outputs[l][0].data();
  }
  const extreme_lanes::LaneBars<K, Shared> x(at);
  const auto scan = [&](std::size_t l) { return scans[l]; };
  // Which lanes take their sums afresh after each bar of the stretch of
  // kAhead bars from `ahead` (bit l: lane l), decided from each lane's
  // changes before the stretch's bars run: the decision reads what the sums
  // take in, never the sums.
  constexpr std::size_t kAhead = window_watch::Chunks::kChunk;
  static_assert(K <= 32);
  std::array<std::uint32_t, kAhead> fresh;
  std::size_t ahead = 0;
  const auto decide = [&](std::size_t from) {
    const std::size_t len = std::min(kAhead, run - from);
    std::fill_n(fresh.begin(), len, 0u);
    for (std::size_t l = 0; l < K; ++l)
      mark_fresh(states[l]->watch, periods[l], at[l] + from, len, fresh.data(), std::uint32_t{1} << l);
  };
  SimdState<K> s = SimdState<K>::make(states);
  for (std::size_t w = 0; w < run; ++w) {
    if (w == ahead) {
      decide(w);
      ahead += kAhead;
    }
    const Lanes<K> v = x.bar(w);
    const auto window = [&](std::size_t l) { return x.window(l, w, periods[l]); };
    lw::update<rolling_extreme::Lowest>(s.min_state, v, lane_periods, window, scan, &indicators::vhf::kScans);
    lw::update<rolling_extreme::Highest>(s.max_state, v, lane_periods, window, scan, &indicators::vhf::kScans);
    // The change that leaves: the values period + 1 and period bars back.
    const Lanes<K> leaving = Lanes<K>::gather([&](std::size_t l) { return first[l][w + 1] - first[l][w]; });
    s.sum = indicators::vhf::advance_sum(s.sum, v, x.bar(w, 1), leaving);
    const std::uint32_t lanes = fresh[w % kAhead];
    if (lanes != 0) [[unlikely]]
      for (std::size_t l = 0; l < K; ++l)
        if ((lanes >> l) & 1u) s.sum.set(l, indicators::vhf::changes(at[l] + w, periods[l]));
    Lanes<K> y = indicators::vhf::value(s.max_state.extreme, s.min_state.extreme, s.sum);
    // A lane whose sum was just taken afresh has its value from it, as on the
    // one-series path: only a window holding a NaN is settled below.
    if (lanes != 0) [[unlikely]]
      for (std::size_t l = 0; l < K; ++l)
        if ((lanes >> l) & 1u)
          y.set(l, indicators::vhf::fresh_value(s.max_state.extreme[l], s.min_state.extreme[l], s.sum[l]));
    if (const Mask<K> undecided = y != y; any_set(undecided)) [[unlikely]] {
      for (std::size_t l = 0; l < K; ++l) {
        if (!undecided.lane(l)) continue;
        double sum = s.sum[l];
        y.set(l, indicators::vhf::settle(at[l] + w, periods[l], s.max_state.extreme[l], s.min_state.extreme[l], sum));
        s.sum.set(l, sum);
      }
    }
    for (std::size_t l = 0; l < K; ++l) out[l][w] = y[l];
  }
  s.write_states(states);
}

// Whether a running sum of `period` changes of x[0 .. count) stays a
// number: every value finite, and none so large that such a sum of their
// changes overflows.
inline bool sums_stay_numbers(const double* x, std::size_t count, std::uint64_t period) {
  const double limit = std::numeric_limits<double>::max() / (4.0 * (static_cast<double>(period) + 1.0));
  bool within = true;
  for (std::size_t i = 0; i < count; ++i) within = within & (std::fabs(x[i]) <= limit);  // a NaN fails
  return within;
}

inline bool same_watch(const window_watch::Watch& a, const window_watch::Watch& b) {
  return std::bit_cast<std::uint64_t>(a.peak) == std::bit_cast<std::uint64_t>(b.peak) && a.quiet == b.quiet &&
         a.since.bars == b.since.bars;
}

// For each lane with a bar the walk left undecided (undecided[j], its
// first, below the piece's end), the first earlier lane alike(e, j) that is
// its own twin, else the lane itself.
template <std::size_t K, class Alike>
std::array<std::size_t, K> twins(const std::array<std::ptrdiff_t, K>& undecided, std::ptrdiff_t end, Alike&& alike) {
  std::array<std::size_t, K> twin;
  for (std::size_t j = 0; j < K; ++j) {
    twin[j] = j;
    for (std::size_t e = 0; e < j && undecided[j] < end; ++e)
      if (twin[e] == e && undecided[e] == undecided[j] && alike(e, j)) {
        twin[j] = e;
        break;
      }
  }
  return twin;
}

inline constexpr auto lane_step = [](auto& r, const auto& x) {
  using T = std::remove_cvref_t<decltype(x[0])>;
  r.sum = indicators::vhf::advance_sum(r.sum, x[0], x[1], x[2] - x[3]);
  return std::array<T, 1>{indicators::vhf::value(x[5], x[4], r.sum)};
};

// One run of a lane group: lane j's period is period(j), its input window
// holds period(j) + 1 values before the run, its line one cell per bar. The
// extremes come as rows (extreme_rows.hpp), the sums walking the lanes over
// them.
template <std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  auto sides = extreme_rows::range_sweeps<K>(inputs, states, 0, 0, [&](std::size_t j) { return period(j) + 1; },
                                             period, indicators::vhf::kScans);
  const auto lines = lane_walk::lines_of<K, 1>(outputs);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), sides.piece, [&](std::size_t c0, std::size_t n) {
    lane_walk::TapList<K, 6> taps;
    for (std::size_t j = 0; j < K; ++j) {
      const double* in = inputs[j][0].data() + c0;
      const std::size_t p = period(j);
      // The bar, the bar before it, the two values whose change leaves the
      // sum (period + 1 and period bars back), the lowest and the highest.
      taps[j] = {in + p + 1, in + p, in + 1, in, sides.low.row(j), sides.high.row(j)};
    }
    std::array<double, K> start;
    std::array<window_watch::Watch, K> watches;
    for (std::size_t j = 0; j < K; ++j) {
      start[j] = states[j]->sum;
      watches[j] = states[j]->watch;
    }
    lane_walk::watched<Watched, K, Lane>(taps, extreme_rows::at(lines, c0), states, n, lane_step);
    // A lane with a bar its running sum could not decide (NaN there): where
    // its running sums were numbers throughout (they start as one and take
    // in only finite changes), the one-series path would settle each such
    // bar from its window and leave the sum as it was, so those bars alone
    // are settled (a window that did not move, mostly: bars without a
    // trade); elsewhere the piece runs again on the one-series path, which
    // lets the window decide.
    const std::ptrdiff_t bars = static_cast<std::ptrdiff_t>(n);
    std::array<std::ptrdiff_t, K> undecided;
    for (std::size_t j = 0; j < K; ++j) undecided[j] = missing_bars::next_nan(lines[j][0] + c0, 0, bars);
    // Lanes of one period (option sets that differ elsewhere, or repeat)
    // walk the same piece from the same start: such a lane is settled as
    // the first of them was, its cells and sum those (settling reads only
    // the series, the rows and the walk's cells, all of them alike).
    const std::array<std::size_t, K> twin = twins<K>(undecided, bars, [&](std::size_t e, std::size_t j) {
      const auto same = [n](const double* a, const double* b) {
        return a == b || std::memcmp(a, b, n * sizeof(double)) == 0;
      };
      return period(e) == period(j) && inputs[e][0].data() == inputs[j][0].data() &&
             std::bit_cast<std::uint64_t>(start[e]) == std::bit_cast<std::uint64_t>(start[j]) &&
             same_watch(watches[e], watches[j]) && same(lines[e][0] + c0, lines[j][0] + c0) &&
             same(sides.high.row(e), sides.high.row(j)) && same(sides.low.row(e), sides.low.row(j));
    });
    for (std::size_t j = 0; j < K; ++j) {
      double* const out = lines[j][0] + c0;
      std::ptrdiff_t b = undecided[j];
      if (b == bars) continue;
      if (const std::size_t e = twin[j]; e != j) {
        std::memcpy(out, lines[e][0] + c0, n * sizeof(double));
        states[j]->sum = states[e]->sum;
        states[j]->watch = states[e]->watch;
        continue;
      }
      const std::size_t p = period(j);
      const double* const x = inputs[j][0].data() + c0 + p + 1;
      if (std::isfinite(start[j]) && sums_stay_numbers(x - p - 1, n + p + 1, p)) {
        const double *const high = sides.high.row(j), *const low = sides.low.row(j);
        for (; b < bars; b = missing_bars::next_nan(out, b + 1, bars)) {
          double sum = 0.0;  // a number: settle leaves it
          out[b] = indicators::vhf::settle(x + b, p, high[b], low[b], sum);
        }
        continue;
      }
      double sum = start[j];
      window_watch::Watch watch = watches[j];
      indicators::vhf::bars(x, p, n, sides.high.row(j), sides.low.row(j), sum, watch, out);
      states[j]->sum = sum;
      states[j]->watch = watch;
    }
  }, sides.low, sides.high);
}

}  // namespace orvik::indicators::simd_indicators::vhf_simd
