#pragma once
// The batch-frame descriptions of apo, ppo and macd (see frames.hpp for the
// contract): their checks, in each form's own order, where each lane starts
// and what it writes, its seeding and how its final state becomes an
// IndicatorState. Every lane is seeded over its own warm-up on the
// one-series path and enters the engine at its first computed bar.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/apo.hpp"
#include "indicators/macd.hpp"
#include "indicators/simd_indicators/apo_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/macd_simd.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::ma_difference_frames {

using indicator_types::OptionalOutputs;
using types::IndicatorError;

// ---- apo and ppo -----------------------------------------------------------

// Lines [oscillator, short_ema, long_ema]; the lanes start at the
// oscillator's first bar. With equal counts (2.2 and 2.7) short_ema lacks a
// cell for that bar: the frame gives it a spare one.
template <class Osc>
struct PairLines {
  static constexpr std::size_t inputs = 1, options = 2, outputs = 3;
  using LaneState = apo_simd::Lane<double>;
  using IndicatorState = apo::PairIndicatorState<Osc>;
  using Params = apo_simd::Params;
  using Settings = Params;

  static Params params(const std::array<double, 2>& set) {
    const std::uint64_t s = common::to_count(set[0]), l = common::to_count(set[1]);
    return {s, l, apo::multipliers(s, l)};
  }
  static frames::Layout<3> layout(const Params& p, std::size_t length, OptionalOutputs flags) {
    const std::size_t first = Osc::first_bar(p.long_count);
    return {.warm_up = first,
            .lookback = 0,
            .lengths = {length - first, indicator_types::selected(flags, 0) ? length - p.short_count : 0,
                        indicator_types::selected(flags, 1) ? length - first : 0}};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<3>& lines) {
    return apo_simd::lane(apo::PairState<Osc>::init_state(in[0], p.short_count, p.long_count, lines[1]),
                          p.multipliers);
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p.multipliers, apo_simd::state<Osc>(s)};
  }
};

// Every asset's length first, in the caller's order; then the periods.
template <class Osc, class Driver>
struct PairAssetsFrame : PairLines<Osc> {
  using Base = PairLines<Osc>;
  template <std::size_t N>
  static types::Result<typename Base::Settings> check(const frames::Assets<1, N>& assets,
                                                      const std::array<double, 2>& options, OptionalOutputs) {
    const std::uint64_t need = Osc::min_length(common::to_count(options[1]));
    if (auto ok = frames::each_long_enough(assets, need); !ok) return types::fail(ok.error());
    if (!apo::valid_periods(options[0], options[1])) return types::fail(IndicatorError::InvalidOptions);
    return Base::params(options);
  }
  static Driver driver(const typename Base::Settings&, OptionalOutputs) { return {}; }
};

// The series must serve the longest set before any set is judged.
template <class Osc, class Driver>
struct PairOptionsFrame : PairLines<Osc> {
  static std::uint64_t min_length(const std::array<double, 2>& set) {
    return Osc::min_length(common::to_count(set[1]));
  }
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!apo::valid_periods(set[0], set[1])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }
  static Driver driver(OptionalOutputs) { return {}; }
};

// ---- macd ------------------------------------------------------------------
//
// The lanes' run covers the signal line's bars exactly, so the signal line is
// the reference line: macd_line keeps its first G − 1 cells for the seeding,
// and a short_ema or long_ema without a cell for the lanes' first bar (G = 1,
// with S = L for short_ema) gets a spare one.
//
// Length comes before the periods here, unlike the one-series calculation;
// but a NaN period is refused first, as InvalidOptions: the length rule would
// wrap it into the largest count.

struct MacdLines {
  static constexpr std::size_t inputs = 1, options = 3, outputs = 5;
  using LaneState = macd_simd::Lane<double>;
  using IndicatorState = macd::IndicatorState;
  using Params = macd_simd::Params;
  using Settings = Params;

  static bool any_nan(const std::array<double, 3>& set) {
    return std::any_of(set.begin(), set.end(), [](double v) { return std::isnan(v); });
  }
  static Params params(const std::array<double, 3>& set) {
    const macd::Periods p = macd::periods(set);
    return {p, macd::multipliers(p)};
  }
  static frames::Layout<5> layout(const Params& p, std::size_t length, OptionalOutputs flags) {
    const std::uint64_t s = p.periods.short_period, l = p.periods.long_period;
    const std::size_t first = l + p.periods.signal_period - 2;
    return {.warm_up = first,
            .lookback = 0,
            .lengths = {length - l + 1, length - first, length - first,
                        indicator_types::selected(flags, 0) ? length - s : 0,
                        indicator_types::selected(flags, 1) ? length - l : 0},
            .reference = 1};
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<5>& lines) {
    return macd_simd::lane(macd::State::init_state(in[0], p.periods, p.multipliers, lines[0], {lines[3], lines[4]}),
                           p.multipliers);
  }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {p.multipliers, macd_simd::state(s)};
  }
};

template <class Driver>
struct MacdAssetsFrame : MacdLines {
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 3>& options,
                                       OptionalOutputs) {
    if (any_nan(options)) return types::fail(IndicatorError::InvalidOptions);
    if (auto ok = frames::each_long_enough(assets, macd::min_data(options[1], options[2])); !ok)
      return types::fail(ok.error());
    if (!macd::valid_periods(options)) return types::fail(IndicatorError::InvalidOptions);
    return params(options);
  }
  static Driver driver(const Settings&, OptionalOutputs) { return {}; }
};

template <class Driver>
struct MacdOptionsFrame : MacdLines {
  template <std::size_t N>
  static types::Result<void> check_all(const indicator_types::Inputs<1>& inputs,
                                       const frames::OptionSets<3, N>& sets, OptionalOutputs) {
    std::uint64_t need = 0;
    for (const auto& set : sets) {
      if (any_nan(set)) return types::fail(IndicatorError::InvalidOptions);
      need = std::max(need, macd::min_data(set[1], set[2]));
    }
    if (auto ok = common::validate_inputs({inputs[0]}, need); !ok) return types::fail(ok.error());
    for (const auto& set : sets)
      if (!macd::valid_periods(set)) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }
  static Driver driver(OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::ma_difference_frames
