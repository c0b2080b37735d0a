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

// Both forms of ef and kama over their kernel's Lines (lane record,
// layout, seed, state, run<K>(inputs, outputs, states, period)).
template <class Lines>
struct PeriodFrame : Lines, PeriodAssets, PeriodSets {
  using PeriodAssets::check;
  using PeriodSets::check;
  static frames::GroupDriver<PeriodFrame> driver(std::uint64_t p, indicator_types::OptionalOutputs) { return {{p}}; }
  static frames::GroupDriver<PeriodFrame> driver(indicator_types::OptionalOutputs) { return {}; }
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
