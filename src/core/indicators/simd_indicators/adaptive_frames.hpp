#pragma once
// What the batch frames of the adaptive averages (ef, kama, vidya) share (see
// frames.hpp for the contract). Their seeding writes the first cell of the
// main line itself: the layouts name it as the seeded count.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::adaptive_frames {

// The period of the ratio-driven frames (ef, kama) and of the single
// exponential stages (ema, wilders) over assets: every asset must hold p + 1
// values (saturating) before the period is judged; a period below 1, NaN
// too, is then InvalidOptions.
struct PeriodAssets {
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       indicator_types::OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return p;
  }
};

// Their periods over option sets: the series must serve the longest before
// any period is judged.
struct PeriodSets {
  using Params = std::uint64_t;  // the period count

  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(types::IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
};

// frames::PeriodDriver, handed groups of four lanes where the processor has
// vectors of four doubles: ef's and kama's kernels step four lanes as one
// vector there (ef_simd::four), where pairs left half of each operation
// idle. A wider group of option sets goes four lanes at a time, so that no
// kernel wider than four is compiled, and the periods of every group go
// through one type, so that none is compiled once per group size.
// Elsewhere a pair at a time.
template <class P>
struct GroupPeriods {
  const P* const* params;
  std::uint64_t shared;
  std::uint64_t operator()(std::size_t l) const { return frames::period_of(params[l], shared); }
};
template <class Kernel>
struct GroupDriver : frames::PeriodDriver<Kernel> {
#ifdef __AVX__
  static constexpr bool by_pairs = false;
  template <std::size_t K, class S, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                road_train::LaneParams<P, K> params) const {
    constexpr std::size_t G = K < 4 ? K : 4;
    for (std::size_t j = 0; j < K; j += G)
      Kernel::template run<G>(road_train::LaneInputs<G>(in.data() + j, G),
                              road_train::LaneOutputs<G>(out.data() + j, G),
                              road_train::LaneStates<S, G>(states.data() + j, G),
                              GroupPeriods<P>{params.data() + j, this->period});
  }
#endif
};

// Both forms of ef and kama over their kernel's Lines (lane record,
// layout, seed, state, run<K>(inputs, outputs, states, period)).
template <class Lines>
struct PeriodFrame : Lines, PeriodAssets, PeriodSets {
  using PeriodAssets::check;
  using PeriodSets::check;
  static GroupDriver<PeriodFrame> driver(std::uint64_t p, indicator_types::OptionalOutputs) { return {{p}}; }
  static GroupDriver<PeriodFrame> driver(indicator_types::OptionalOutputs) { return {}; }
};

// ef and kama: every line (the optional ones when selected) holds a value
// from bar p on; the seeding writes bar p's, the lanes go on from bar p + 1,
// their windows reaching back p + 1 values.
template <std::size_t O>
frames::Layout<O> ratio_layout(std::uint64_t p, std::size_t length, const std::array<bool, O>& selected) {
  frames::Layout<O> l{.warm_up = p + 1, .lookback = p + 1, .lengths = {}, .reference = 0, .seeded = 1};
  for (std::size_t k = 0; k < O; ++k) l.lengths[k] = selected[k] ? length - p : 0;
  return l;
}

}  // namespace orvik::indicators::simd_indicators::adaptive_frames
