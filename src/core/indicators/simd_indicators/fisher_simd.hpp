#pragma once
// The Fisher transform in lanes. A lane keeps its mids in its own state's
// mirrored window, pushed in place, and its rolling extremes in the lane
// trackers (donchianchannel_simd::Extremes, a rescan only when an extreme
// leaves its window); mids, extremes and val1 are the one-series steps over
// Lanes<G>, bit for bit the one-series values. Only the logarithm differs:
// lane_ln instead of the C library's log, so fisher and its signal can
// differ from the one-series values in the last bits (about 1e-14).
//
// Over assets every lane has the call's period and reads its own series;
// over option sets every lane has its own period and all read the one series
// at the same bar, whose mids are formed once per bar for the group. The
// rescans go by single values up to period 14 over assets and 13 over option
// sets, by blocks of 8 beyond: on windows without NaN the same extremes as
// the one-series scans. A state written back is laid out exactly as the
// one-series path leaves it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "fault.hpp"
#include "indicators/fisher.hpp"
#include "indicators/simd_indicators/donchianchannel_simd.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::fisher_simd {

using State = indicators::fisher::State;
namespace core = indicators::fisher;

// f(std::integral_constant<std::size_t, g>) for every lane g of a group, so
// that each lane's subscripts are constants (a lane read at a subscript known
// only at run time keeps the vector in memory).
template <std::size_t G, class F>
[[gnu::always_inline]] inline void each_lane(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<G>{});
}

// G lanes (a pair, or a lone lane) with single-value rescans up to a window
// span of Straight + 1.
template <std::size_t G, std::size_t Straight>
struct Group {
  donchianchannel_simd::Extremes<G, Straight> extremes;
  Lanes<G> val1 = Lanes<G>::zero();
  Lanes<G> fish = Lanes<G>::zero();
  Counts<G> lookback = Counts<G>::zero();  // each lane's period − 1
  std::array<double*, G> vals{};           // each lane's mirrored window, in its state
  std::array<std::uint64_t, G> index{};
  std::array<std::uint64_t, G> capacity{};
  std::uint64_t bars = 0;
  bool single = true;  // every lane's period is 1

  // Every state's window must be full, as the seeding leaves it.
  static Group gather(road_train::LaneStates<State, G> states) {
    Group s;
    s.extremes = donchianchannel_simd::Extremes<G, Straight>::gather(states);
    for (std::size_t g = 0; g < G; ++g) {
      auto& b = states[g]->buffer;
      ORVIK_ASSERT(b.capacity >= 1 && b.count == b.capacity && b.vals.size() == 2 * b.capacity,
                   "Fisher lanes need full mirrored windows");
      s.vals[g] = b.vals.data();
      s.index[g] = b.index;
      s.capacity[g] = b.capacity;
      s.lookback.set(g, b.capacity - 1);
      s.single = s.single && b.capacity == 1;
      s.val1.set(g, states[g]->val1);
      s.fish.set(g, states[g]->fish);
    }
    return s;
  }

  void write_states(road_train::LaneStates<State, G> states) const {
    extremes.write_states(states);
    for (std::size_t g = 0; g < G; ++g) {
      auto& b = states[g]->buffer;
      if (bars != 0) b.prev_idx = index[g] == 0 ? capacity[g] - 1 : index[g] - 1;
      b.index = index[g];
      states[g]->val1 = val1[g];
      states[g]->fish = fish[g];
    }
  }

  // One bar's mids into the windows and the extremes.
  [[gnu::always_inline]] void track(const Lanes<G>& mid) {
    ++bars;
    each_lane<G>([&](auto g) {
      const double m = mid.p[g / 2][g % 2];
      double* v = vals[g];
      const std::uint64_t i = index[g];
      v[i] = m;
      v[i + capacity[g]] = m;
      index[g] = i + 1 == capacity[g] ? 0 : i + 1;
    });
    if (single) {
      // Windows of one mid: every bar rescans, and finds the mid itself.
      extremes.min_state.extreme = extremes.max_state.extreme = mid;
      extremes.min_state.trail = extremes.max_state.trail = Counts<G>::zero();
      return;
    }
    const auto window = [this](std::size_t l) { return std::span<const double>(vals[l] + index[l], capacity[l]); };
    extremes.step(mid, mid, lookback, window, window);
  }
};

// Lane g of v to out[g][t].
template <std::size_t G>
[[gnu::always_inline]] inline void put(const Lanes<G>& v, const std::array<double*, G>& out, std::size_t t) {
  each_lane<G>([&](auto g) { out[g][t] = v.p[g / 2][g % 2]; });
}

// The cells of G lanes' two lines from `offset` on.
template <std::size_t G>
struct GroupLines {
  std::array<double*, G> fisher{}, signal{};
};

template <std::size_t G>
GroupLines<G> group_lines(const road_train::OutList* lanes, std::size_t offset) {
  GroupLines<G> l;
  for (std::size_t g = 0; g < G; ++g) {
    l.fisher[g] = lanes[g][0].data() + offset;
    l.signal[g] = lanes[g][1].data() + offset;
  }
  return l;
}

namespace detail {

// Bars per stretch of a walk.
inline constexpr std::size_t kStretch = 64;

// A group over a run from a local copy, a stretch of bars at a time: first
// the windows and extremes of every bar of the stretch, then the transform
// of each. Apart, each loop keeps its own values in registers, and a rescan
// (a branch the data decides) does not hold up the transform's long chains
// of divisions and fused steps. mid(t) gives the group's mids of bar t.
template <std::size_t G, std::size_t Straight, class Mid>
[[gnu::flatten]] void walk(Group<G, Straight>& state, Mid&& mid, const GroupLines<G>& out, std::size_t bars) {
  Group<G, Straight> s = state;
  std::array<Lanes<G>, kStretch> mids, lows, highs;
  for (std::size_t from = 0; from < bars; from += kStretch) {
    const std::size_t n = std::min(kStretch, bars - from);
    for (std::size_t t = 0; t < n; ++t) {
      mids[t] = mid(from + t);
      s.track(mids[t]);
      lows[t] = s.extremes.min_state.extreme;
      highs[t] = s.extremes.max_state.extreme;
    }
    Lanes<G> val1 = s.val1, fish = s.fish;
    for (std::size_t t = 0; t < n; ++t) {
      const Lanes<G> signal = core::transform<Lanes<G>>(mids[t], lows[t], highs[t], val1, fish, core::LaneLog{});
      put<G>(fish, out.fisher, from + t);
      put<G>(signal, out.signal, from + t);
    }
    s.val1 = val1;
    s.fish = fish;
  }
  state = s;
}

}  // namespace detail

// Lanes a and b of a pair from two doubles (b ignored for a lone lane).
template <std::size_t G>
[[gnu::always_inline]] inline Lanes<G> pair(double a, double b) {
  if constexpr (G == 1) return Lanes<1>{{v2d{a, 0.0}}};
  else return Lanes<G>{{v2d{a, b}}};
}

namespace assets {

// Straight scans up to period 14.
inline constexpr std::size_t kStraight = 13;

// One run of an asset lane group, every lane under the call's period (its
// window's capacity), each reading its own high and low. Walked a pair at a
// time over the whole run.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states) {
  constexpr std::size_t G = K < 2 ? K : 2;
  ORVIK_ASSERT(!outputs.empty() && outputs[0].size() >= 2, "Fisher lane group without its lines");
  const std::size_t bars = outputs[0][0].size();
  for (std::size_t j = 0; j < K; j += G) {
    const road_train::LaneStates<State, G> group(states.data() + j, G);
    auto s = Group<G, kStraight>::gather(group);
    const std::size_t b = j + G - 1;  // the pair's second lane (the first again for a lone lane)
    const double* h0 = inputs[j][0].data();
    const double* l0 = inputs[j][1].data();
    const double* h1 = inputs[b][0].data();
    const double* l1 = inputs[b][1].data();
    const auto mid = [=](std::size_t t) { return core::mid_of(pair<G>(h0[t], h1[t]), pair<G>(l0[t], l1[t])); };
    detail::walk<G, kStraight>(s, mid, group_lines<G>(outputs.data() + j, 0), bars);
    s.write_states(group);
  }
}

}  // namespace assets

namespace options {

// Straight scans up to period 13.
inline constexpr std::size_t kStraight = 12;

// Bars per stretch of the shared mids, which wait on the stack for the pairs.
inline constexpr std::size_t kStretch = 256;

// One run of an option lane group over the one series (lane 0's windows),
// each lane under its own period (its window's capacity).
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states) {
  constexpr std::size_t G = K < 2 ? K : 2;
  constexpr std::size_t kPairs = K / G;
  ORVIK_ASSERT(!outputs.empty() && outputs[0].size() >= 2, "Fisher lane group without its lines");
  const std::size_t bars = outputs[0][0].size();
  const double* high = inputs[0][0].data();
  const double* low = inputs[0][1].data();
  std::array<Group<G, kStraight>, kPairs> groups;
  for (std::size_t p = 0; p < kPairs; ++p)
    groups[p] = Group<G, kStraight>::gather(road_train::LaneStates<State, G>(states.data() + p * G, G));

  std::array<double, kStretch> mids{};
  for (std::size_t from = 0; from < bars; from += kStretch) {
    const std::size_t n = std::min(kStretch, bars - from);
    for (std::size_t t = 0; t < n; ++t) mids[t] = core::mid_of(high[from + t], low[from + t]);
    const double* m = mids.data();
    for (std::size_t p = 0; p < kPairs; ++p)
      detail::walk<G, kStraight>(groups[p], [m](std::size_t t) { return Lanes<G>::splat(m[t]); },
                                 group_lines<G>(outputs.data() + p * G, from), n);
  }
  for (std::size_t p = 0; p < kPairs; ++p)
    groups[p].write_states(road_train::LaneStates<State, G>(states.data() + p * G, G));
}

}  // namespace options

}  // namespace orvik::indicators::simd_indicators::fisher_simd
