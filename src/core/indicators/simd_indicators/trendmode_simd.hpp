#pragma once
// Trend mode in lanes: the lane state and kernel of the asset lanes, and the
// option-set lanes with their one shared homodyne state.
//
// Asset lanes: the homodyne lane state, the cyber-cycle lane state and the
// peaks of K lanes, advanced by trendmode::step over the lane type with
// lane_atan. Every lane's results are bit for bit the one-series step run
// with lane_atan; against the one-series path (the C library's atan) the
// periods, and through the adaptive factor the cycle, can differ in the last
// bits, and a flag can then differ where |cycle| lies within such a
// difference of 0.2 × peak.
//
// Option-set lanes: every set reads the same series, and the homodyne state
// does not depend on α, so one scalar homodyne state (lane 0's) is stepped
// once per bar for the group with the C library's atan and written back into
// every lane; each lane runs only the cyber cycle, the peak and the flag,
// with its own weights. Every lane is bit for bit the one-series path.
//
// Both gather the cyber-cycle rings oldest first (cybercycle_simd), so a
// state that ran in lanes saves its rings in another rotation than the
// one-series state and continues identically.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "fault.hpp"
#include "indicators/simd_indicators/cybercycle_simd.hpp"
#include "indicators/simd_indicators/homodynediscriminator_simd.hpp"
#include "numeric/lane_math.hpp"
#include "numeric/lane_pairs.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/trendmode.hpp"

namespace orvik::indicators::simd_indicators::trendmode_simd {

namespace tm = indicators::trendmode;
using State = tm::State;
using CycleWeights = indicators::cybercycle::Weights<double>;

// Which optional lines a call writes, the same for every lane and run.
struct Selection {
  bool has_optional = false;
  bool has_cycle = false;
  bool has_peak = false;
};

inline Selection selection(indicator_types::OptionalOutputs flags) {
  Selection s;
  s.has_cycle = indicator_types::selected(flags, 0);
  s.has_peak = indicator_types::selected(flags, 1);
  s.has_optional = s.has_cycle || s.has_peak;
  return s;
}

using lane_pairs::put_lanes;

// ---- asset lanes ------------------------------------------------------------------

template <std::size_t K>
struct SimdState {
  homodynediscriminator_simd::SimdState<K> hd;
  cybercycle_simd::SimdState<K> cc;
  Lanes<K> pk = Lanes<K>::zero();

  // Lane j from states[j]; exactly K states.
  static SimdState gather(std::span<const State* const> states) {
    ORVIK_ASSERT(states.size() == K, "trend mode lane group of another size");
    std::array<const homodynediscriminator_simd::State*, K> hds{};
    std::array<const cybercycle_simd::State*, K> ccs{};
    SimdState s;
    for (std::size_t j = 0; j < K; ++j) {
      hds[j] = &states[j]->hd;
      ccs[j] = &states[j]->cc;
      s.pk.set(j, states[j]->pk);
    }
    s.hd = homodynediscriminator_simd::SimdState<K>::gather(hds);
    s.cc = cybercycle_simd::SimdState<K>::gather(ccs);
    return s;
  }

  // Lane j into states[j]; exactly K states.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() == K, "trend mode lane group of another size");
    std::array<homodynediscriminator_simd::State*, K> hds{};
    std::array<cybercycle_simd::State*, K> ccs{};
    for (std::size_t j = 0; j < K; ++j) {
      hds[j] = &states[j]->hd;
      ccs[j] = &states[j]->cc;
      states[j]->pk = pk[j];
    }
    hd.write_states(hds);
    cc.write_states(ccs);
  }
};

namespace detail {

// The bar loop of G asset lanes. Flattened, so that every step is inlined
// and the cycle's windows stay in registers.
template <std::size_t G, class Weigh>
[[gnu::flatten]] void walk_assets(SimdState<G>& state, const Weigh& weigh, const std::array<const double*, G>& in,
                                  const std::array<std::array<double*, G>, 3>& out, const Selection& sel,
                                  std::size_t bars) {
  SimdState<G> s = state;
  for (std::size_t t = 0; t < bars; ++t) {
    const auto v = tm::step<Lanes<G>>(s, homodynediscriminator_simd::lanes_at<G>(in, t), weigh, LaneAtan{});
    put_lanes<G>(v.flag, out[0], t);
    if (sel.has_optional) {
      if (sel.has_cycle) put_lanes<G>(v.cycle, out[1], t);
      if (sel.has_peak) put_lanes<G>(v.peak, out[2], t);
    }
  }
  state = s;
}

}  // namespace detail

// One run of an asset lane group. The lanes are walked as the homodyne
// kernel walks them, two pairs together (fewer in a smaller group): the
// homodyne step is a long chain of dependent operations that one pair alone
// leaves waiting. `adaptive` picks the weights once; `fixed` are those of
// the call's α otherwise.
template <std::size_t K>
void run_assets(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<State, K> states, bool adaptive, const CycleWeights& fixed,
                const Selection& sel) {
  ORVIK_ASSERT(!outputs.empty() && !outputs[0].empty(), "trend mode lane group without its trendmode line");
  const std::size_t bars = outputs[0][0].size();
  const auto walk = [&]<std::size_t G>(SimdState<G>& s, std::size_t, const auto& in, const auto& out) {
    const tm::FixedWeights<Lanes<G>> fixed_lanes{
        {Lanes<G>::splat(fixed.k0), Lanes<G>::splat(fixed.k1), Lanes<G>::splat(fixed.neg_k2)}};
    if (adaptive) detail::walk_assets<G>(s, tm::AdaptiveWeights{}, in, out, sel, bars);
    else detail::walk_assets<G>(s, fixed_lanes, in, out, sel, bars);
  };
  homodynediscriminator_simd::each_group<SimdState, 3>(inputs, outputs, states, walk);
}

// ---- option-set lanes -------------------------------------------------------------

namespace options {

// One pair of lanes (or a lone lane): its cyber-cycle lane state and peaks.
template <std::size_t G>
struct Pair {
  cybercycle_simd::SimdState<G> cc;
  Lanes<G> pk = Lanes<G>::zero();
};

// The lanes of one group: the shared homodyne state, and the lanes' cycles
// and peaks a pair at a time.
template <std::size_t K>
struct SimdState {
  static constexpr std::size_t G = std::min<std::size_t>(K, 2);
  static constexpr std::size_t kPairs = K / G;

  indicators::homodynediscriminator::State hd;
  std::array<Pair<G>, kPairs> pairs;

  // Lane 0's homodyne state for all; the cycles and peaks lane by lane.
  static SimdState gather(std::span<const State* const> states) {
    ORVIK_ASSERT(states.size() == K, "trend mode lane group of another size");
    SimdState s;
    s.hd = states[0]->hd;
    for (std::size_t p = 0; p < kPairs; ++p) {
      std::array<const cybercycle_simd::State*, G> ccs{};
      for (std::size_t g = 0; g < G; ++g) {
        ccs[g] = &states[p * G + g]->cc;
        s.pairs[p].pk.set(g, states[p * G + g]->pk);
      }
      s.pairs[p].cc = cybercycle_simd::SimdState<G>::gather(ccs);
    }
    return s;
  }

  // Every lane takes the shared homodyne state, its own cycle and peak.
  void write_states(std::span<State* const> states) const {
    ORVIK_ASSERT(states.size() == K, "trend mode lane group of another size");
    for (std::size_t p = 0; p < kPairs; ++p) {
      std::array<cybercycle_simd::State*, G> ccs{};
      for (std::size_t g = 0; g < G; ++g) {
        State& st = *states[p * G + g];
        ccs[g] = &st.cc;
        st.hd = hd;
        st.pk = pairs[p].pk[g];
      }
      pairs[p].cc.write_states(ccs);
    }
  }
};

// Bars of the shared homodyne step computed ahead of the lanes: a block of
// the run at a time, whose bars each lane pair then walks with its state in
// registers.
inline constexpr std::size_t kBlock = 256;

namespace detail {

// The bar loop of one pair over a block. `shared` holds each bar's adaptive
// weights (read only when Adaptive); a lane takes them where `adaptive` is
// set, else its own fixed weights.
template <std::size_t G, bool Adaptive>
[[gnu::flatten]] void walk_pair(Pair<G>& pair, const double* x,
                                const CycleWeights* shared, const Mask<G>& adaptive,
                                const indicators::cybercycle::Weights<Lanes<G>>& fixed,
                                const std::array<std::array<double*, G>, 3>& out, const Selection& sel,
                                std::size_t bars) {
  cybercycle_simd::SimdState<G> cc = pair.cc;
  Lanes<G> pk = pair.pk;
  for (std::size_t t = 0; t < bars; ++t) {
    indicators::cybercycle::Weights<Lanes<G>> w = fixed;
    if constexpr (Adaptive) {
      w.k0 = select(adaptive, Lanes<G>::splat(shared[t].k0), fixed.k0);
      w.k1 = select(adaptive, Lanes<G>::splat(shared[t].k1), fixed.k1);
      w.neg_k2 = select(adaptive, Lanes<G>::splat(shared[t].neg_k2), fixed.neg_k2);
    }
    const auto v = tm::settle_peak(pk, tm::cycle_step(cc, Lanes<G>::splat(x[t]), w));
    put_lanes<G>(v.flag, out[0], t);
    if (sel.has_optional) {
      if (sel.has_cycle) put_lanes<G>(v.cycle, out[1], t);
      if (sel.has_peak) put_lanes<G>(v.peak, out[2], t);
    }
  }
  pair.cc = cc;
  pair.pk = pk;
}

}  // namespace detail

// One run of an option-set lane group: every lane reads lane 0's series;
// `alpha(j)` gives lane j's α. The homodyne step runs once per bar for the
// group; where any lane is adaptive the bar's adaptive weights are computed
// once (as a scalar, from that bar's smoothed period) and each lane takes
// them or its own by mask. Without adaptive lanes the weights are fixed for
// the call.
template <std::size_t K, class Alpha>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<State, K> states, const Alpha& alpha, const Selection& sel) {
  using S = SimdState<K>;
  constexpr std::size_t G = S::G;
  ORVIK_ASSERT(!inputs.empty() && !inputs[0].empty() && !outputs.empty() && !outputs[0].empty(),
               "trend mode option group without its series or its trendmode line");
  const std::size_t bars = outputs[0][0].size();
  const double* x = inputs[0][0].data();

  std::array<Mask<G>, S::kPairs> adaptive{};
  std::array<indicators::cybercycle::Weights<Lanes<G>>, S::kPairs> fixed{};
  bool any_adaptive = false;
  for (std::size_t p = 0; p < S::kPairs; ++p) {
    Lanes<G> a = Lanes<G>::zero();
    for (std::size_t g = 0; g < G; ++g) a.set(g, alpha(p * G + g));
    // A lane's fixed weights from its α, once; unused where it is adaptive.
    const CycleWeights w0 = indicators::cybercycle::weights(indicators::cybercycle::multipliers(a[0]));
    const CycleWeights w1 = indicators::cybercycle::weights(indicators::cybercycle::multipliers(a[G - 1]));
    fixed[p] = {cybercycle_simd::pair<G>(w0.k0, w1.k0), cybercycle_simd::pair<G>(w0.k1, w1.k1),
                cybercycle_simd::pair<G>(w0.neg_k2, w1.neg_k2)};
    adaptive[p] = a == Lanes<G>::zero();
    for (std::size_t g = 0; g < G; ++g) any_adaptive = any_adaptive || adaptive[p].lane(g);
  }

  S s = S::gather(states);
  std::array<CycleWeights, kBlock> shared{};
  for (std::size_t from = 0; from < bars; from += kBlock) {
    const std::size_t n = std::min(kBlock, bars - from);
    for (std::size_t t = 0; t < n; ++t) {
      indicators::homodynediscriminator::step<double>(s.hd, x[from + t], indicators::homodynediscriminator::LibmAtan{});
      if (any_adaptive) shared[t] = tm::AdaptiveWeights{}(s.hd.smooth_period);
    }
    for (std::size_t p = 0; p < S::kPairs; ++p) {
      std::array<std::array<double*, G>, 3> out{};
      for (std::size_t g = 0; g < G; ++g)
        for (std::size_t k = 0; k < 3; ++k) {
          const std::span<double> line = outputs[p * G + g][k];
          out[k][g] = line.empty() ? nullptr : line.data() + from;
        }
      if (any_adaptive)
        detail::walk_pair<G, true>(s.pairs[p], x + from, shared.data(), adaptive[p], fixed[p], out, sel, n);
      else
        detail::walk_pair<G, false>(s.pairs[p], x + from, shared.data(), adaptive[p], fixed[p], out, sel, n);
    }
  }
  s.write_states(states);
}

}  // namespace options

}  // namespace orvik::indicators::simd_indicators::trendmode_simd
