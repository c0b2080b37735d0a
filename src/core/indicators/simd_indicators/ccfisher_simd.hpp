#pragma once
// The cyber-cycle Fisher transform in lanes: the lane states over assets and
// over option sets, and the walks of a lane group over one run. Every lane
// runs the one-series bar (trendmode's bar, then ccfisher::fisher_of) with
// the lanes' Fisher arithmetic, LaneMath: val1 from one fused step and the
// logarithm from lane_ln, where the one-series path rounds val1 twice and
// calls the C library's log; the fisher and signal lines can therefore
// differ from it in the last bits. A NaN val1 stays NaN on both paths.
//
// Over assets every lane has its own homodyne state, stepped with lane_atan
// (so the period, the adaptive weights, the cycle, the peak and trendmode
// can differ in the last bits as well). Over option sets every lane stands
// at the same bar of one series: one homodyne state serves the group, stepped
// once per bar with the C library's atan, and the period, the weights, the
// cycle, the peak and trendmode are bit for bit the one-series values.
//
// The rings of `cc` (and over assets of `hd`) are gathered oldest first from
// slot 0 for each run: a state continues exactly as the one-series state,
// but its saved rings can stand in another rotation.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fault.hpp"
#include "indicators/ccfisher.hpp"
#include "indicators/simd_indicators/cybercycle_simd.hpp"
#include "indicators/simd_indicators/homodynediscriminator_simd.hpp"
#include "numeric/lane_math.hpp"
#include "numeric/lane_pairs.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::ccfisher_simd {

using State = indicators::ccfisher::State;
namespace core = indicators::ccfisher;
namespace cc = indicators::cybercycle;
namespace hd = indicators::homodynediscriminator;

// Which lines a call writes besides fisher and signal, the same for every
// lane and run (the drivers' flags, in their order).
struct Selection {
  bool want_cycle_or_peak = false;
  bool want_trendmode = false;
  bool want_cycle = false;
  bool want_peak = false;
};

inline Selection selection_of(indicator_types::OptionalOutputs flags) {
  Selection s;
  s.want_trendmode = indicator_types::selected(flags, 0);
  s.want_cycle = indicator_types::selected(flags, 1);
  s.want_peak = indicator_types::selected(flags, 2);
  s.want_cycle_or_peak = s.want_cycle || s.want_peak;
  return s;
}

// A group's cells of one bar: lines[line][lane] points at the run's first
// cell (null for a line that is not written).
template <std::size_t G>
using GroupLines = std::array<std::array<double*, G>, 5>;

template <std::size_t G>
GroupLines<G> group_lines(road_train::LaneOutputs<G> outputs, std::size_t offset) {
  GroupLines<G> l{};
  for (std::size_t k = 0; k < 5; ++k)
    for (std::size_t g = 0; g < G; ++g)
      l[k][g] = outputs[g][k].empty() ? nullptr : outputs[g][k].data() + offset;
  return l;
}

using lane_pairs::put_lanes;

template <std::size_t G>
[[gnu::always_inline]] inline void write(const core::Bar<Lanes<G>>& b, const GroupLines<G>& out, std::size_t t,
                                         const Selection& sel) {
  put_lanes<G>(b.fisher, out[0], t);
  put_lanes<G>(b.signal, out[1], t);
  if (sel.want_trendmode) put_lanes<G>(b.trendmode, out[2], t);
  if (sel.want_cycle_or_peak) {
    if (sel.want_cycle) put_lanes<G>(b.cycle, out[3], t);
    if (sel.want_peak) put_lanes<G>(b.peak, out[4], t);
  }
}

// The weights of every lane of a group, each from one set of multipliers.
template <std::size_t G>
cc::Weights<Lanes<G>> weight_lanes(const std::array<cc::Multipliers, G>& m) {
  cc::Weights<Lanes<G>> w{Lanes<G>::zero(), Lanes<G>::zero(), Lanes<G>::zero()};
  for (std::size_t g = 0; g < G; ++g) {
    const cc::Weights<double> one = cc::weights(m[g]);
    w.k0.set(g, one.k0);
    w.k1.set(g, one.k1);
    w.neg_k2.set(g, one.neg_k2);
  }
  return w;
}

namespace assets {

// K assets' states side by side, each with its own homodyne state.
template <std::size_t K>
struct SimdState {
  homodynediscriminator_simd::SimdState<K> hd;
  cybercycle_simd::SimdState<K> cc;
  Lanes<K> pk = Lanes<K>::zero();
  Lanes<K> val1 = Lanes<K>::zero();
  Lanes<K> fish = Lanes<K>::zero();

  // Lane j from states[j]; exactly K states.
  static SimdState gather(std::span<const State* const> states) {
    ORVIK_ASSERT(states.size() == K, "ccfisher lane group of another size");
    std::array<const hd::State*, K> hds{};
    std::array<const cc::State*, K> ccs{};
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      hds[j] = &states[j]->hd;
      ccs[j] = &states[j]->cc;
      s.pk.set(j, states[j]->pk);
      s.val1.set(j, states[j]->val1);
      s.fish.set(j, states[j]->fish);
    }
    s.hd = homodynediscriminator_simd::SimdState<K>::gather(hds);
    s.cc = cybercycle_simd::SimdState<K>::gather(ccs);
    return s;
  }

  // Lane j into states[j]; at most K states.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() <= K, "more ccfisher states than lanes");
    std::array<hd::State*, K> hds{};
    std::array<cc::State*, K> ccs{};
    for (std::size_t j = 0; j < states.size(); ++j) {
      hds[j] = &states[j]->hd;
      ccs[j] = &states[j]->cc;
      states[j]->pk = pk[j];
      states[j]->val1 = val1[j];
      states[j]->fish = fish[j];
    }
    hd.write_states(std::span(hds).first(states.size()));
    cc.write_states(std::span(ccs).first(states.size()));
  }
};

namespace detail {

// The bar loop of one group over a run, `weigh` giving each bar's weights,
// everything inlined so that the group's state stays in a local variable.
template <std::size_t G, class Weigh>
[[gnu::flatten]] void walk(SimdState<G>& state, const Weigh& weigh, const std::array<const double*, G>& in,
                           const GroupLines<G>& out, std::size_t bars, const Selection& sel) {
  SimdState<G> s = state;
  for (std::size_t t = 0; t < bars; ++t) {
    const Lanes<G> x = homodynediscriminator_simd::lanes_at<G>(in, t);
    write<G>(core::step<Lanes<G>, core::LaneMath>(s, x, weigh, LaneAtan{}), out, t, sel);
  }
  state = s;
}

}  // namespace detail

// One run of an asset lane group under one α (`m` its multipliers, `adaptive`
// its mode). The lanes go in groups of two pairs, as the homodyne kernel
// walks them: the homodyne step is one long chain of dependent operations
// per bar, which a lone pair leaves the processor waiting on.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, const cc::Multipliers& m, bool adaptive, const Selection& sel) {
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "ccfisher lane group without its lines");
  const std::size_t bars = outputs[0][0].size();
  const auto walk = [&]<std::size_t G>(SimdState<G>& s, std::size_t, const auto& in, const GroupLines<G>& out) {
    std::array<cc::Multipliers, G> ms;
    ms.fill(m);
    const cc::Weights<Lanes<G>> fixed = weight_lanes<G>(ms);
    if (adaptive) detail::walk<G>(s, core::tm::AdaptiveWeights{}, in, out, bars, sel);
    else detail::walk<G>(s, core::tm::FixedWeights<Lanes<G>>{fixed}, in, out, bars, sel);
  };
  homodynediscriminator_simd::each_group<SimdState, 5>(inputs, outputs, states, walk);
}

}  // namespace assets

namespace options {

// One lane pair (or a lone lane) of option sets: its cycle states and Fisher
// values, its fixed lanes' weights and which of its lanes are adaptive.
template <std::size_t G>
struct Pair {
  cybercycle_simd::SimdState<G> cc;
  Lanes<G> pk = Lanes<G>::zero();
  Lanes<G> val1 = Lanes<G>::zero();
  Lanes<G> fish = Lanes<G>::zero();
  cc::Weights<Lanes<G>> fixed{};
  Mask<G> adaptive{};
  bool any_adaptive = false;
};

// The pairs of a group of K option sets and the one homodyne state they
// share.
template <std::size_t K>
struct SimdState {
  static constexpr std::size_t G = K < 2 ? K : 2;
  static constexpr std::size_t kPairs = K / G;

  hd::State hd;
  std::array<Pair<G>, kPairs> pairs;

  // Lane j from states[j] (exactly K): `hd` from the first, since every set
  // stands at the same bar of one series; alpha[j] is lane j's α.
  static SimdState gather(std::span<const State* const> states, const std::array<double, K>& alpha) {
    ORVIK_ASSERT(states.size() == K, "ccfisher option group of another size");
    SimdState s;
    s.hd = states[0]->hd;
    for (std::size_t p = 0; p < kPairs; ++p) {
      Pair<G>& pair = s.pairs[p];
      std::array<const cc::State*, G> ccs{};
      std::array<cc::Multipliers, G> ms{};
      for (std::size_t g = 0; g < G; ++g) {
        const std::size_t j = p * G + g;
        ccs[g] = &states[j]->cc;
        pair.pk.set(g, states[j]->pk);
        pair.val1.set(g, states[j]->val1);
        pair.fish.set(g, states[j]->fish);
        ms[g] = core::multipliers(alpha[j]);
        const bool a = core::adaptive(alpha[j]);
        pair.adaptive.p[g / 2][g % 2] = a ? -1 : 0;
        pair.any_adaptive = pair.any_adaptive || a;
      }
      pair.cc = cybercycle_simd::SimdState<G>::gather(ccs);
      pair.fixed = weight_lanes<G>(ms);
    }
    return s;
  }

  // Lane j into states[j] (exactly K), the shared homodyne state into every one.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() == K, "ccfisher option group of another size");
    for (std::size_t p = 0; p < kPairs; ++p) {
      const Pair<G>& pair = pairs[p];
      std::array<cc::State*, G> ccs{};
      for (std::size_t g = 0; g < G; ++g) {
        State& st = *states[p * G + g];
        ccs[g] = &st.cc;
        st.hd = hd;
        st.pk = pair.pk[g];
        st.val1 = pair.val1[g];
        st.fish = pair.fish[g];
      }
      pair.cc.write_states(ccs);
    }
  }
};

// Bars per stretch of the shared homodyne pass; its adaptive weights wait on
// the stack for the pairs.
inline constexpr std::size_t kStretch = 256;

template <std::size_t G>
struct SharedWeights {
  const double* k0;
  const double* k1;
  const double* neg_k2;
};

namespace detail {

// One pair over a stretch: every lane reads the shared price; a pair with an
// adaptive lane takes that lane's weights from the shared pass.
template <std::size_t G, bool Mixed>
[[gnu::flatten]] void walk(Pair<G>& state, const double* x, const SharedWeights<G>& shared, const GroupLines<G>& out,
                           std::size_t bars, const Selection& sel) {
  Pair<G> s = state;
  const cc::Weights<Lanes<G>> f = s.fixed;
  const Mask<G> adaptive = s.adaptive;
  for (std::size_t t = 0; t < bars; ++t) {
    const Lanes<G> xv = Lanes<G>::splat(x[t]);
    cc::Weights<Lanes<G>> w = f;
    if constexpr (Mixed) {
      w.k0 = select(adaptive, Lanes<G>::splat(shared.k0[t]), f.k0);
      w.k1 = select(adaptive, Lanes<G>::splat(shared.k1[t]), f.k1);
      w.neg_k2 = select(adaptive, Lanes<G>::splat(shared.neg_k2[t]), f.neg_k2);
    }
    const auto bar = core::tm::settle_peak(s.pk, core::tm::cycle_step(s.cc, xv, w));
    write<G>(core::fisher_of<Lanes<G>, core::LaneMath>(bar, s.val1, s.fish), out, t, sel);
  }
  state = s;
}

}  // namespace detail

// One run of an option lane group over the one series (lane 0's window),
// alpha[j] being lane j's α. The homodyne state steps once per bar for the
// group, a stretch at a time, with the C library's atan; then each pair
// walks the stretch with the adaptive weights of those bars.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, const std::array<double, K>& alpha, const Selection& sel) {
  using S = SimdState<K>;
  constexpr std::size_t G = S::G;
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "ccfisher lane group without its lines");
  const std::size_t bars = outputs[0][0].size();
  const double* x = inputs[0][0].data();
  S s = S::gather(std::span<const State* const>(states.data(), K), alpha);
  bool any_adaptive = false;
  for (const Pair<G>& p : s.pairs) any_adaptive = any_adaptive || p.any_adaptive;

  std::array<double, kStretch> k0{}, k1{}, neg_k2{};
  const SharedWeights<G> shared{k0.data(), k1.data(), neg_k2.data()};
  for (std::size_t from = 0; from < bars; from += kStretch) {
    const std::size_t n = std::min(kStretch, bars - from);
    for (std::size_t t = 0; t < n; ++t) {
      hd::step<double>(s.hd, x[from + t], hd::LibmAtan{});
      if (any_adaptive) {
        const cc::Weights<double> w = core::tm::AdaptiveWeights{}(s.hd.smooth_period);
        k0[t] = w.k0;
        k1[t] = w.k1;
        neg_k2[t] = w.neg_k2;
      }
    }
    for (std::size_t p = 0; p < S::kPairs; ++p) {
      const GroupLines<G> out = group_lines<G>(road_train::LaneOutputs<G>(outputs.data() + p * G, G), from);
      if (s.pairs[p].any_adaptive) detail::walk<G, true>(s.pairs[p], x + from, shared, out, n, sel);
      else detail::walk<G, false>(s.pairs[p], x + from, shared, out, n, sel);
    }
  }
  s.write_states(std::span<State* const>(states.data(), K));
}

}  // namespace options

}  // namespace orvik::indicators::simd_indicators::ccfisher_simd
