#pragma once
// Ichimoku in lanes, two ways.
//
// Over option sets a lane's record is its three windows' tracker pairs (the
// lows' minimum and the highs' maximum over the short, medium and long
// windows), taken as rows of extreme_rows.hpp, so a lane costs the same at
// any period. Each bar's values are ichimoku::bar_values on the pair, so
// every lane rounds as the one-series path.
//
// Over assets the lanes' six trackers are held side by side (SimdState) and
// stepped together bar by bar, each lane whose extreme leaves its window
// rescanning that window alone (asset_step, extreme_steps::advance). Over
// option sets the same, every lane under its own periods and every bar read
// once for the group (options_step).
//
// Windows holding a NaN are rescanned as the one-series path rescans them
// (kScans below), so every lane equals the one-series calculation bit for
// bit. No rescan depends on the group size K or on a lane's partner.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "fault.hpp"
#include "indicators/ichimoku.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/extreme_rows.hpp"
#include "indicators/simd_indicators/extreme_steps.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/max_simd.hpp"
#include "indicators/simd_indicators/min_simd.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::ichimoku_simd {

enum Input : std::size_t { kHigh = 0, kLow = 1 };
// The windows of a lane, in the order of its record and of its lookbacks.
enum Window : std::size_t { kShort, kMedium, kLong, kWindows };

// The lookbacks of one lane: short, medium, long.
using Lookbacks = std::array<std::uint64_t, kWindows>;

inline Lookbacks lookbacks_of(const ichimoku::Periods& p) {
  return {ichimoku::short_window(p).second, ichimoku::medium_window(p).second, ichimoku::long_window(p).second};
}

// Each window's rescans, by its span (lookback + 1 values): the one-series
// ones (ichimoku::kShortWidth, kMediumWidth, kLongScans).
inline constexpr std::array<rolling_extreme::Scans, kWindows> kScans{
    rolling_extreme::Scans::only(ichimoku::kShortWidth), rolling_extreme::Scans::only(ichimoku::kMediumWidth),
    ichimoku::kLongScans};

template <class T>
struct Lane {
  std::array<extreme_lanes::Range<T>, kWindows> window;
  auto fields() {
    return std::tuple_cat(window[kShort].fields(), window[kMedium].fields(), window[kLong].fields());
  }
};

inline Lane<double> lane(const ichimoku::State& s) {
  using extreme_lanes::track;
  return {{{{track(s.short_min_state), track(s.short_max_state)},
            {track(s.medium_min_state), track(s.medium_max_state)},
            {track(s.long_min_state), track(s.long_max_state)}}}};
}

inline ichimoku::State state(const Lane<double>& l) {
  using extreme_lanes::tracker;
  using rolling_extreme::Highest;
  using rolling_extreme::Lowest;
  ichimoku::State s;
  s.short_min_state = tracker<Lowest>(l.window[kShort].low);
  s.short_max_state = tracker<Highest>(l.window[kShort].high);
  s.medium_min_state = tracker<Lowest>(l.window[kMedium].low);
  s.medium_max_state = tracker<Highest>(l.window[kMedium].high);
  s.long_min_state = tracker<Lowest>(l.window[kLong].low);
  s.long_max_state = tracker<Highest>(l.window[kLong].high);
  return s;
}

// One run of a lane group: lane j's lookbacks are lookbacks(j), its input
// windows [high, low, ...] hold its long lookback of values before the run,
// its lines [conversion, base, leading span A, leading span B, ...] one cell
// per bar of the run. Each window's extremes come as rows
// (extreme_rows.hpp), the lines from them four bars at a time.
template <std::size_t K, class LookbacksOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, LookbacksOf&& lookbacks) {
  const auto lines = lane_walk::lines_of<K, ichimoku::kMainOutputs>(outputs);
  // As on the one-series path, the short and medium extremes go straight
  // into the four lines' cells, which each bar reads before it writes them;
  // only the long pair has rows of its own: six rows apart from the lines
  // would cost one more pass through the cache per line.
  const auto sweeps = [&](std::size_t w) {
    std::array<extreme_lanes::Range<double>*, K> ranges;
    std::array<std::array<double*, 2>, K> into{};
    for (std::size_t j = 0; j < K; ++j) {
      ranges[j] = &states[j]->window[w];
      if (w != kLong) into[j] = {lines[j][2 * w], lines[j][2 * w + 1]};
    }
    return extreme_rows::range_sweeps<K>(
        inputs, ranges, kLow, kHigh, [&](std::size_t j) { return lookbacks(j)[kLong]; },
        [&](std::size_t j) { return lookbacks(j)[w] + 1; }, kScans[w], into);
  };
  auto short_ = sweeps(kShort), medium = sweeps(kMedium), long_ = sweeps(kLong);
  extreme_rows::pieces(lane_walk::run_of<K>(outputs), std::max({short_.piece, medium.piece, long_.piece}), [&](std::size_t c0, std::size_t n) {
    for (std::size_t j = 0; j < K; ++j) {
      const double *const short_lo = short_.low.row(j), *const short_hi = short_.high.row(j),
                          *const medium_lo = medium.low.row(j), *const medium_hi = medium.high.row(j),
                          *const long_lo = long_.low.row(j), *const long_hi = long_.high.row(j);
      double *const conversion = lines[j][0] + c0, *const base = lines[j][1] + c0, *const span_a = lines[j][2] + c0,
                    *const span_b = lines[j][3] + c0;
      extreme_rows::by_fours(n, [&]<class T>(std::size_t t, T) {
        using extreme_rows::load_as;
        const auto v = ichimoku::bar_values(load_as<T>(short_lo + t), load_as<T>(short_hi + t),
                                            load_as<T>(medium_lo + t), load_as<T>(medium_hi + t),
                                            load_as<T>(long_lo + t), load_as<T>(long_hi + t));
        extreme_rows::store_as(conversion + t, v.conversion);
        extreme_rows::store_as(base + t, v.base);
        extreme_rows::store_as(span_a + t, v.span_a);
        extreme_rows::store_as(span_b + t, v.span_b);
      });
    }
  }, short_.low, short_.high, medium.low, medium.high, long_.low, long_.high);
}

// ---- over assets: the trackers of K lanes side by side ----------------------

namespace detail {

// Lane l's tracker `field` of states[l], l = 0 .. K - 1.
template <std::size_t K, class Tracker>
std::array<Tracker*, K> trackers(std::span<ichimoku::State* const> states, Tracker ichimoku::State::*field) {
  ORVIK_ASSERT(states.size() >= K, "fewer ichimoku states than lanes");
  std::array<Tracker*, K> t{};
  for (std::size_t l = 0; l < K; ++l) t[l] = &(states[l]->*field);
  return t;
}

}  // namespace detail

// The six trackers of K lanes' ichimoku::State records, in the record's
// order, each as K extremes and K trails (the rolling extremes' own lane
// states): lane l holds the l-th record's. A run gathers its group's records
// once (`make`) and scatters them once (`write_states`); the bars between
// touch the lane vectors only. A list of fewer than K records is a broken
// group.
template <std::size_t K>
struct SimdState {
  min_simd::SimdState<K> short_min_state;
  max_simd::SimdState<K> short_max_state;
  min_simd::SimdState<K> medium_min_state;
  max_simd::SimdState<K> medium_max_state;
  min_simd::SimdState<K> long_min_state;
  max_simd::SimdState<K> long_max_state;

  static SimdState make(std::span<ichimoku::State* const> states) {
    using S = ichimoku::State;
    return {min_simd::SimdState<K>::make(detail::trackers<K>(states, &S::short_min_state)),
            max_simd::SimdState<K>::make(detail::trackers<K>(states, &S::short_max_state)),
            min_simd::SimdState<K>::make(detail::trackers<K>(states, &S::medium_min_state)),
            max_simd::SimdState<K>::make(detail::trackers<K>(states, &S::medium_max_state)),
            min_simd::SimdState<K>::make(detail::trackers<K>(states, &S::long_min_state)),
            max_simd::SimdState<K>::make(detail::trackers<K>(states, &S::long_max_state))};
  }

  void write_states(std::span<ichimoku::State* const> states) const {
    using S = ichimoku::State;
    short_min_state.write_states(detail::trackers<K>(states, &S::short_min_state));
    short_max_state.write_states(detail::trackers<K>(states, &S::short_max_state));
    medium_min_state.write_states(detail::trackers<K>(states, &S::medium_min_state));
    medium_max_state.write_states(detail::trackers<K>(states, &S::medium_max_state));
    long_min_state.write_states(detail::trackers<K>(states, &S::long_min_state));
    long_max_state.write_states(detail::trackers<K>(states, &S::long_max_state));
  }
};

// The asset lanes' rescan of a window w[0 .. k], w[k] the bar's own value, by
// blocks of `width`. 1: from the new value back to the oldest, a value
// strictly beyond the one held taking over. 4 and 8: w[0] held, the blocks
// over w[1 .. k - 1] oldest first and their rest by single values
// (rolling_extreme::find_blocks, the minimum by 8 min_simd::find_min_simd),
// then the new value, which takes over on a tie and where either side is
// NaN; a window of the new value alone is that value. On a window without
// NaN every width gives the newest extreme, as every scan does.
template <class Side>
rolling_extreme::Found rescan(std::span<const double> window, std::size_t width) {
  ORVIK_ASSERT(!window.empty(), "ichimoku rescan over an empty window");
  const std::size_t k = window.size() - 1;
  const double x = window[k];
  if (width == 1) return rolling_extreme::find_backward<Side>(window, x);
  if (k == 0) return {0, x};
  const std::span<const double> older = window.first(k);
  if (width == 8) {
    if constexpr (std::is_same_v<Side, rolling_extreme::Lowest>) return min_simd::find_min_simd(older, x);
    else return rolling_extreme::find_with_newest<Side>(older, x);
  }
  ORVIK_ASSERT(width == 4, "ichimoku asset rescans go by 1, 4 or 8");
  const rolling_extreme::Found f = rolling_extreme::find_blocks<Side, 4>(older);
  return Side::beyond(f.second, x) ? f : rolling_extreme::Found{k, x};
}

// The widths of the asset lanes' rescans, by window: single values for the
// short one, blocks of 4 for the medium one, and for the long one blocks of 4
// up to a lookback of 30 and of 8 from 31. They follow the lookbacks alone,
// never the group, so an asset scans alike in any group.
inline std::array<std::size_t, kWindows> asset_widths(const Lookbacks& k) {
  return {1, 4, k[kLong] >= 31 ? std::size_t{8} : std::size_t{4}};
}

namespace detail {

// The newest NaN of x[0 .. end), counted from 1 (0: none).
inline std::uint64_t newest_nan(const double* x, std::size_t end) {
  for (std::size_t i = end; i-- > 0;)
    if (x[i] != x[i]) return i + 1;
  return 0;
}

// A lane's window of k + 1 values of x ending at `at`, rescanned by the asset
// lanes' scan of `asset_width` where it holds no NaN (`newest_nan`, counted
// from 1, lies before it), else by the one-series scan of `one_width`: the
// two pick different values from a window holding a NaN, and a lane gives
// the one-series bits.
template <class Side>
rolling_extreme::Found rescan_lane(const double* x, std::size_t at, std::uint64_t k, std::uint64_t newest_nan,
                                   std::size_t asset_width, std::size_t one_width) {
  const std::span<const double> window(x + (at - k), k + 1);
  if (newest_nan <= at - k) return rescan<Side>(window, asset_width);
  return rolling_extreme::find<Side>(window, one_width);
}


// Bar t of a group: its six trackers stepped (the lows' minima and the
// highs' maxima, short to long; `step` rescans a lane whose extreme left its
// window, `low_mark` and `high_mark` telling where its NaN lie), then its
// four lines written to every lane's cells.
template <std::size_t K, class State, class Step, class Mark>
void step_bar(State& st, Step& step, const Lanes<K>& xl, const Lanes<K>& xh, const std::array<const double*, K>& low,
              const std::array<const double*, K>& high, const Mark& low_mark, const Mark& high_mark,
              const std::array<std::array<double*, ichimoku::kMainOutputs>, K>& lines, std::size_t t) {
  step(st.short_min_state, kShort, xl, low, low_mark);
  step(st.short_max_state, kShort, xh, high, high_mark);
  step(st.medium_min_state, kMedium, xl, low, low_mark);
  step(st.medium_max_state, kMedium, xh, high, high_mark);
  step(st.long_min_state, kLong, xl, low, low_mark);
  step(st.long_max_state, kLong, xh, high, high_mark);
  const auto v = ichimoku::bar_values(st.short_min_state.extreme, st.short_max_state.extreme,
                                      st.medium_min_state.extreme, st.medium_max_state.extreme,
                                      st.long_min_state.extreme, st.long_max_state.extreme);
  for (std::size_t j = 0; j < K; ++j) {
    lines[j][0][t] = v.conversion[j];
    lines[j][1][t] = v.base[j];
    lines[j][2][t] = v.span_a[j];
    lines[j][3][t] = v.span_b[j];
  }
}
}  // namespace detail

// One run of K asset lanes under one set of lookbacks k: lane j's input
// windows [high, low, ...] hold the long lookback of values before the run,
// its lines [conversion, base, leading span A, leading span B, ...] one cell
// per bar of the run. The lanes' states are gathered into a SimdState, the
// six trackers of all K lanes advance bar by bar (short, medium and long
// minimum and maximum), each leaving lane rescanning its own window, and
// the bar's four values come from ichimoku::bar_values on the lanes; the
// states are scattered back, after a run of no bars too. A window holding a
// NaN is rescanned by the one-series scans (kScans), every other by the
// asset lanes' (asset_widths): every lane gives the one-series bits.
template <std::size_t K>
[[gnu::flatten]] void asset_step(const Lookbacks& k, road_train::LaneInputs<K> inputs,
                                 road_train::LaneOutputs<K> outputs,
                                 road_train::LaneStates<ichimoku::State, K> states) {
  ORVIK_ASSERT(!inputs.empty() && !inputs[0].empty(), "ichimoku lane group without input series");
  const std::uint64_t kl = k[kLong];
  const std::size_t run = inputs[0][kHigh].size() - kl;
  SimdState<K> st = SimdState<K>::make(states);
  if (run > 0) {
    std::array<const double*, K> high, low;
    std::array<std::array<double*, ichimoku::kMainOutputs>, K> lines;
    Counts<K> nan_high = Counts<K>::zero(), nan_low = Counts<K>::zero();
    for (std::size_t j = 0; j < K; ++j) {
      high[j] = inputs[j][kHigh].data();
      low[j] = inputs[j][kLow].data();
      for (std::size_t m = 0; m < ichimoku::kMainOutputs; ++m) lines[j][m] = outputs[j][m].data();
      nan_high.set(j, detail::newest_nan(high[j], kl));
      nan_low.set(j, detail::newest_nan(low[j], kl));
    }
    const std::array<std::size_t, kWindows> asset = asset_widths(k);
    std::array<std::size_t, kWindows> one{};
    for (std::size_t w = 0; w < kWindows; ++w) one[w] = kScans[w].width(k[w] + 1);
    for (std::size_t t = 0; t < run; ++t) {
      const std::size_t at = kl + t;
      const Lanes<K> xh = Lanes<K>::gather([&](std::size_t j) { return high[j][at]; });
      const Lanes<K> xl = Lanes<K>::gather([&](std::size_t j) { return low[j][at]; });
      nan_high = select(xh != xh, Counts<K>::splat(at + 1), nan_high);
      nan_low = select(xl != xl, Counts<K>::splat(at + 1), nan_low);
      const auto step = [&]<class Side>(extreme_states::SimdState<Side, K>& tracker, std::size_t w, const Lanes<K>& x,
                                        const std::array<const double*, K>& series, const Counts<K>& nan) {
        extreme_steps::advance(tracker, x, Counts<K>::splat(k[w]), [&](std::size_t j) {
          return detail::rescan_lane<Side>(series[j], at, k[w], nan[j], asset[w], one[w]);
        });
      };
      detail::step_bar(st, step, xl, xh, low, high, nan_low, nan_high, lines, t);
    }
  }
  st.write_states(states);
}

// ---- over option sets: the trackers of K lanes side by side ----------------

// The largest lookback an option lane rescans by single values; from the
// next on the older values go by blocks of 8, then the new value.
inline constexpr std::uint64_t kOptionSingleUpTo = 13;

// The option lanes' rescan of a window w[0 .. k], w[k] the bar's own value:
// a window of the new value alone is that value; one without NaN (`clean`)
// by single values from the new value back up to k = 13 (a value strictly
// beyond the one held taking over), from 14 the older values by blocks of 8
// and then the new value, which takes over on a tie (the minimum by
// min_simd::find_min_simd); one holding a NaN by the one-series scan of its
// span, `scans`, which picks its own value there.
template <class Side>
rolling_extreme::Found option_rescan(std::span<const double> window, bool clean, const rolling_extreme::Scans& scans) {
  ORVIK_ASSERT(!window.empty(), "ichimoku rescan over an empty window");
  const std::size_t k = window.size() - 1;
  const double x = window[k];
  if (k == 0) return {0, x};
  if (!clean) return rolling_extreme::find<Side>(window, scans.width(k + 1));
  if (k <= kOptionSingleUpTo) return rolling_extreme::find_backward<Side>(window, x);
  if constexpr (std::is_same_v<Side, rolling_extreme::Lowest>) return min_simd::find_min_simd(window.first(k), x);
  else return rolling_extreme::find_with_newest<Side>(window.first(k), x);
}

namespace detail {

// Bars from the current one back to the newest NaN of one series (0: the
// current bar is NaN), one count for every lane of one series: a window of
// lookback k holds a NaN when the count is at most k.
class NanAge {
 public:
  // `first` points at the run's first bar, which the series holds `reach`
  // values after the first it holds.
  NanAge(const double* first, std::uint64_t reach) : age_(reach) {
    for (std::uint64_t i = 1; i <= reach; ++i)
      if (first[-static_cast<std::ptrdiff_t>(i)] != first[-static_cast<std::ptrdiff_t>(i)]) {
        age_ = i - 1;
        break;
      }
  }
  // The count at the next bar, whose value is x.
  std::uint64_t next(double x) {
    age_ = x != x ? 0 : age_ + 1;
    return age_;
  }

 private:
  std::uint64_t age_;
};

}  // namespace detail

// One run of K option-set lanes on their own trackers: lane j's lookbacks
// are lookbacks(j), its input windows [high, low, ...] hold its long
// lookback of values before the run, its lines [conversion, base, leading
// span A, leading span B, ...] one cell per bar of the run. Every lane
// stands at the same bar of the one series, read once from lane 0. The
// lanes' states are gathered into a SimdState; each bar the six trackers of
// all K lanes take it (short, medium and long minimum and maximum,
// extreme_steps::advance), each lane whose extreme was its lookback old
// before the bar rescanning its own window (option_rescan), and the bar's
// four values come from ichimoku::bar_values on the lanes; the states are
// scattered back, after a run of no bars too. A window holding a NaN is
// rescanned by the one-series scans (kScans): every lane gives the
// one-series bits.
template <std::size_t K, class LookbacksOf>
void options_step(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                  road_train::LaneStates<ichimoku::State, K> states, LookbacksOf&& lookbacks) {
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "ichimoku lane group without a conversion window");
  const std::size_t run = outputs[0][0].size();
  SimdState<K> st = SimdState<K>::make(states);
  if (run > 0) {
    std::array<Counts<K>, kWindows> last;
    std::array<std::array<std::uint64_t, K>, kWindows> k;
    std::array<const double*, K> high, low;  // lane j's first bar
    std::array<std::array<double*, ichimoku::kMainOutputs>, K> lines;
    std::uint64_t reach = 0;
    for (std::size_t j = 0; j < K; ++j) {
      const Lookbacks kj = lookbacks(j);
      for (std::size_t w = 0; w < kWindows; ++w) k[w][j] = kj[w];
      high[j] = inputs[j][kHigh].data() + kj[kLong];
      low[j] = inputs[j][kLow].data() + kj[kLong];
      for (std::size_t m = 0; m < ichimoku::kMainOutputs; ++m) lines[j][m] = outputs[j][m].data();
      reach = std::max(reach, kj[kLong]);
    }
    for (std::size_t w = 0; w < kWindows; ++w) {
      last[w] = Counts<K>::zero();
      for (std::size_t j = 0; j < K; ++j) last[w].set(j, k[w][j]);
    }
    // Every lane's window ends at lane 0's bar; the longest reaches `reach`
    // bars before the run.
    const std::size_t longest = static_cast<std::size_t>(
        std::max_element(k[kLong].begin(), k[kLong].end()) - k[kLong].begin());
    detail::NanAge nan_high(high[longest], reach), nan_low(low[longest], reach);
    for (std::size_t t = 0; t < run; ++t) {
      const double h = high[0][t], l = low[0][t];
      const std::uint64_t age_high = nan_high.next(h), age_low = nan_low.next(l);
      const Lanes<K> xh = Lanes<K>::splat(h), xl = Lanes<K>::splat(l);
      const auto step = [&]<class Side>(extreme_states::SimdState<Side, K>& tracker, std::size_t w, const Lanes<K>& x,
                                        const std::array<const double*, K>& series, std::uint64_t age) {
        extreme_steps::advance(tracker, x, last[w], [&](std::size_t j) {
          const std::uint64_t kw = k[w][j];
          return option_rescan<Side>(std::span<const double>(series[j] + t - kw, kw + 1), age > kw, kScans[w]);
        });
      };
      detail::step_bar(st, step, xl, xh, low, high, age_low, age_high, lines, t);
    }
  }
  st.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::ichimoku_simd
