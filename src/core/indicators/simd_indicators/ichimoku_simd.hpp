#pragma once
// Ichimoku in lanes: a lane's record is its three windows' tracker pairs
// (the lows' minimum and the highs' maximum over the short, medium and long
// windows), walked with the sweeps of extreme_lanes.hpp, so a lane costs the
// same at any period. Each bar's values are ichimoku::bar_values on the pair,
// so every lane rounds as the one-series path.
//
// Windows holding a NaN are rescanned by each path's own forms (asset_rescans
// and option_rescans below), which differ from the one-series path's on
// purpose, so there a lane's values follow its own path; on data without NaN
// every form gives the window's extreme at its newest bar, and every lane
// equals the one-series calculation bit for bit. No form depends on the
// group size K or on a lane's partner.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>

#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::ichimoku_simd {

using extreme_lanes::Rescans;
using extreme_lanes::Scan;

enum Input : std::size_t { kHigh = 0, kLow = 1 };
// The windows of a lane, in the order of its record and of its lookbacks.
enum Window : std::size_t { kShort, kMedium, kLong, kWindows };

// The lookbacks of one lane: short, medium, long.
using Lookbacks = std::array<std::uint64_t, kWindows>;

inline Lookbacks lookbacks_of(const ichimoku::Periods& p) {
  return {ichimoku::short_window(p).second, ichimoku::medium_window(p).second, ichimoku::long_window(p).second};
}

// The rescans of each window, by lookback + 1 values.
using WindowRescans = std::array<Rescans, kWindows>;

// Single values at any span.
inline constexpr Rescans kStraight{std::numeric_limits<std::size_t>::max(), Scan::kBackward};

// The asset lanes: short windows by single values, medium ones by blocks of
// 4 with the new value last, long ones the same up to a long lookback of 30
// and by blocks of 8 with the new value last from 31.
inline WindowRescans asset_rescans(const Lookbacks& lookbacks) {
  const Rescans fours{0, Scan::kFoursWithNewest};
  return {kStraight, fours, lookbacks[kLong] >= 31 ? Rescans{0, Scan::kWithNewest} : fours};
}

// The option lanes: every window as max and min rescan, by single values up
// to a lookback of 13, by blocks of 8 with the new value last from 14.
inline constexpr WindowRescans kOptionRescans{Rescans{}, Rescans{}, Rescans{}};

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

// What the kernel is made from: lane j's lookbacks and its path's rescans.
template <class LookbacksOf>
struct Args {
  LookbacksOf lookbacks;
  WindowRescans rescans;

  template <std::size_t G>
  std::array<std::size_t, G> spans(std::size_t j, std::size_t w) const {
    std::array<std::size_t, G> s{};
    for (std::size_t g = 0; g < G; ++g) s[g] = lookbacks(j + g)[w] + 1;
    return s;
  }
  template <std::size_t G>
  std::array<Scan, G> scans(std::size_t j, std::size_t w) const {
    std::array<Scan, G> s{};
    for (std::size_t g = 0; g < G; ++g) s[g] = rescans[w].of(lookbacks(j + g)[w] + 1);
    return s;
  }
};

// Inputs [high, low]; lines [conversion, base, leading span A, leading span B].
template <std::size_t G>
struct Kernel {
  using T = Lanes<G>;
  using Sides = extreme_lanes::Sides<G>;
  struct Hot {
    typename Sides::Hot window[kWindows];
  };
  using Fed = std::array<T, 2>;  // low, high
  Sides short_, medium_, long_;

  template <class Args, class In, class Group>
  Kernel(const Args& args, std::size_t j, const In& in, const Group&)
      : short_(make(args, j, in, kShort)), medium_(make(args, j, in, kMedium)), long_(make(args, j, in, kLong)) {}

  Hot start() const { return {{short_.start(), medium_.start(), long_.start()}}; }
  Fed feed(Lane<T>&, std::size_t, const std::array<T, 2>& x) const { return {x[kLow], x[kHigh]}; }
  bool ready(const Hot& h, std::size_t t, const Fed& f) const {
    const std::size_t from = std::max({h.window[0].low.ready_from, h.window[0].high.ready_from,
                                       h.window[1].low.ready_from, h.window[1].high.ready_from,
                                       h.window[2].low.ready_from, h.window[2].high.ready_from});
    return (t >= from) & extreme_lanes::numbers(f[0], f[1]);
  }
  template <bool Ready>
  std::array<T, 4> step(Lane<T>& r, Hot& h, std::size_t t, const std::array<T, 2>&, const Fed& f) const {
    short_.template step<Ready>(h.window[kShort], t, f[0], f[1], r.window[kShort]);
    medium_.template step<Ready>(h.window[kMedium], t, f[0], f[1], r.window[kMedium]);
    long_.template step<Ready>(h.window[kLong], t, f[0], f[1], r.window[kLong]);
    const auto v = ichimoku::bar_values(r.window[kShort].low.extreme, r.window[kShort].high.extreme,
                                        r.window[kMedium].low.extreme, r.window[kMedium].high.extreme,
                                        r.window[kLong].low.extreme, r.window[kLong].high.extreme);
    return {v.conversion, v.base, v.span_a, v.span_b};
  }

 private:
  template <class Args, class In>
  static Sides make(const Args& args, std::size_t j, const In& in, std::size_t w) {
    return Sides(in[kLow], in[kHigh], args.template spans<G>(j, w), args.template scans<G>(j, w));
  }
};

// One run of a lane group: lane j's lookbacks are lookbacks(j), its input
// windows [high, low, ...] hold its long lookback of values before the run,
// its lines [conversion, base, leading span A, leading span B, ...] one cell
// per bar of the run.
template <std::size_t K, class LookbacksOf>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, LookbacksOf&& lookbacks, const WindowRescans& rescans) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[i].data() + lookbacks(j)[kLong];
  });
  extreme_lanes::walk<Kernel, K, Lane>(taps, lane_walk::lines_of<K, ichimoku::kMainOutputs>(outputs), states,
                                       lane_walk::run_of<K>(outputs), Args<LookbacksOf&>{lookbacks, rescans});
}

}  // namespace orvik::indicators::simd_indicators::ichimoku_simd
