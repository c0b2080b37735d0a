#pragma once
// The batch-frame descriptions of ema, wilders, dema and tema (see frames.hpp
// for the contract): their checks, in each form's own order, where each lane
// starts and what it writes, and how a lane's final value becomes a state. A
// one-stage frame derives and adds its seed; a cascade frame is complete.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/dema.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/tema.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::exponential_frames {

using indicator_types::OptionalOutputs;
using types::IndicatorError;

// ---- one stage (ema, wilders) --------------------------------------------
//
// A description derives from these and adds its seed. `Multipliers(p)` is
// the indicator's factor pair: the driver's over assets, each lane's
// parameters over option sets, and the `multipliers` of its IndicatorState
// {multipliers, value}.

template <class State, auto Multipliers, class Driver>
struct SingleAssetsFrame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = double;
  using IndicatorState = State;
  using Settings = std::uint64_t;  // the period count

  // Every asset's length first, in the caller's order; then a period below 1
  // or NaN (which would count as 0) is InvalidOptions.
  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    if (!common::valid_period(options[0])) return types::fail(IndicatorError::InvalidOptions);
    return p;
  }
  static frames::Layout<1> layout(Settings p, std::size_t length, OptionalOutputs) {
    return {.warm_up = p, .lookback = 0, .lengths = {length - p}};
  }
  static Driver driver(Settings p, OptionalOutputs) { return {Multipliers(p)}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>&, double&& v) { return {Multipliers(p), v}; }
};

template <class State, auto Multipliers, class Driver>
struct SingleOptionsFrame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using LaneState = double;
  using IndicatorState = State;
  using Params = ema_simd::Params;

  // The series must serve the longest set before any period is judged; then
  // a period below 1 or NaN is InvalidOptions.
  static std::uint64_t min_length(const std::array<double, 1>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  static types::Result<void> check(const std::array<double, 1>& set) {
    if (!common::valid_period(set[0])) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, Multipliers(p)};
  }
  static frames::Layout<1> layout(const Params& p, std::size_t length, OptionalOutputs) {
    return {.warm_up = p.period, .lookback = 0, .lengths = {length - p.period}};
  }
  static Driver driver(OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, double&& v) {
    return {p.multipliers, v};
  }
};

// ---- cascades (dema, tema) ------------------------------------------------
//
// Their only length rule (2p − 1 or 3p − 2) already refuses a period below 1,
// whose count 0 asks for more bars than any series holds: such a period is
// NotEnoughData here. A NaN period is refused first, as InvalidOptions, as in
// every other form; its count of 0 would hide it behind the length rule.

// The lines of a cascade, its lane state and seeding: DemaLines, TemaLines.
template <class L, class Driver>
struct CascadeAssetsFrame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = L::outputs;
  using LaneState = typename L::State;
  using IndicatorState = typename L::IndicatorState;
  using Settings = std::uint64_t;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    if (std::isnan(options[0])) return types::fail(IndicatorError::InvalidOptions);
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, L::min_length(p)); !ok) return types::fail(ok.error());
    return p;
  }
  static frames::Layout<outputs> layout(Settings p, std::size_t length, OptionalOutputs flags) {
    return L::layout(p, length, flags);
  }
  static LaneState seed(Settings p, const indicator_types::Inputs<1>& in, const frames::Lines<outputs>& lines) {
    return L::seed(p, in[0], lines);
  }
  static Driver driver(Settings p, OptionalOutputs) { return {ema::multipliers(p)}; }
  static IndicatorState state(Settings p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {s, ema::multipliers(p)};
  }
};

template <class L, class Driver>
struct CascadeOptionsFrame {
  static constexpr std::size_t inputs = 1, options = 1, outputs = L::outputs;
  using LaneState = typename L::State;
  using IndicatorState = typename L::IndicatorState;
  using Params = ema_simd::Params;

  template <std::size_t N>
  static types::Result<void> check_all(const indicator_types::Inputs<1>& inputs,
                                       const frames::OptionSets<1, N>& sets, OptionalOutputs) {
    std::uint64_t need = 0;
    for (const auto& set : sets) {
      if (std::isnan(set[0])) return types::fail(IndicatorError::InvalidOptions);
      need = std::max(need, L::min_length(common::to_count(set[0])));
    }
    if (auto ok = common::validate_inputs({inputs[0]}, need); !ok) return types::fail(ok.error());
    return {};
  }
  static Params params(const std::array<double, 1>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, ema::multipliers(p)};
  }
  static frames::Layout<outputs> layout(const Params& p, std::size_t length, OptionalOutputs flags) {
    return L::layout(p.period, length, flags);
  }
  static LaneState seed(const Params& p, const indicator_types::Inputs<1>& in, const frames::Lines<outputs>& lines) {
    return L::seed(p.period, in[0], lines);
  }
  static Driver driver(OptionalOutputs) { return {}; }
  static IndicatorState state(const Params& p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {s, p.multipliers};
  }
};

// DEMA lines [dema, ema]; the lanes start at bar 2p − 2. Flag 0 selects `ema`.
// A period-1 `ema` line lacks a cell for bar 0: the frame gives it a spare
// cell there and drops it after the drive.
struct DemaLines {
  static constexpr std::size_t outputs = 2;
  using State = dema::State;
  using IndicatorState = dema::IndicatorState;
  static constexpr std::uint64_t min_length(std::uint64_t p) { return dema::min_length(p); }
  static frames::Layout<2> layout(std::uint64_t p, std::size_t length, OptionalOutputs flags) {
    return {.warm_up = 2 * p - 2,
            .lookback = 0,
            .lengths = {length - (2 * p - 2), indicator_types::selected(flags, 0) ? length - p : 0}};
  }
  static State seed(std::uint64_t p, std::span<const double> x, const frames::Lines<2>& lines) {
    return State::init_state(x, lines[0].size(), p, lines[1]);
  }
};

// TEMA lines [tema, dema, ema]; the lanes start at bar 3p − 3. Unlike the
// one-series calculation, flag 0 selects `ema` and flag 1 `dema` here. A
// period-1 `ema` line lacks a cell for bar 0, handled as for DEMA.
struct TemaLines {
  static constexpr std::size_t outputs = 3;
  using State = tema::State;
  using IndicatorState = tema::IndicatorState;
  static constexpr std::uint64_t min_length(std::uint64_t p) { return tema::min_length(p); }
  static frames::Layout<3> layout(std::uint64_t p, std::size_t length, OptionalOutputs flags) {
    return {.warm_up = 3 * p - 3,
            .lookback = 0,
            .lengths = {length - (3 * p - 3), indicator_types::selected(flags, 1) ? length - (2 * p - 2) : 0,
                        indicator_types::selected(flags, 0) ? length - p : 0}};
  }
  static State seed(std::uint64_t p, std::span<const double> x, const frames::Lines<3>& lines) {
    return State::init_state(x, p, lines[0].size(), {lines[1], lines[2]});
  }
};

}  // namespace orvik::indicators::simd_indicators::exponential_frames
