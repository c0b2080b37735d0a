#pragma once
// The batch-frame descriptions of ema, wilders, dema, tema and trix (see frames.hpp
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
#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/dema_simd.hpp"
#include "indicators/simd_indicators/ema_simd.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/tema_simd.hpp"
#include "indicators/tema.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::exponential_frames {

using indicator_types::OptionalOutputs;
using types::IndicatorError;

// ---- one stage (ema, wilders) --------------------------------------------
//
// A description derives from these and adds its seed value, or the seeds
// of all its assets at once (seed_lanes, through lanes_of). `Multipliers(p)`
// is the indicator's factor pair, the `multipliers` of its IndicatorState
// {multipliers, value}; `CarryFirst` says which element carries the previous
// value (Wilder's pair has the reverse roles of the EMA pair). Each lane's
// record (ema_simd::Stage) holds its value and its pair.

template <class State, auto Multipliers, bool CarryFirst>
struct SingleLane {
  static constexpr std::size_t inputs = 1, options = 1, outputs = 1;
  using Lane = ema_simd::Stage<double>;
  using LaneState = Lane;
  using IndicatorState = State;

  static Lane lane(std::uint64_t p, double value) {
    const auto m = Multipliers(p);
    return CarryFirst ? Lane{value, m.first, m.second} : Lane{value, m.second, m.first};
  }
  // The lanes of values seeded side by side.
  template <std::size_t N>
  static std::array<Lane, N> lanes_of(std::uint64_t p, const std::array<double, N>& values) {
    return frames::lanes_of(values, [&](double v) { return lane(p, v); });
  }
  static frames::Layout<1> layout(std::uint64_t p, std::size_t length, OptionalOutputs) {
    return {.warm_up = p, .lookback = 0, .lengths = {length - p}};
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {Multipliers(p), s.value};
  }
};

// The period's checks are those of the ratio-driven averages.
template <class State, auto Multipliers, bool CarryFirst, class Driver>
struct SingleAssetsFrame : SingleLane<State, Multipliers, CarryFirst>, adaptive_frames::PeriodAssets {
  static Driver driver(Settings, OptionalOutputs) { return {}; }
};

template <class State, auto Multipliers, bool CarryFirst, class Driver>
struct SingleOptionsFrame : SingleLane<State, Multipliers, CarryFirst>, adaptive_frames::PeriodSets {
  static Driver driver(OptionalOutputs) { return {}; }
};

// ---- cascades (dema, tema, trix) -----------------------------------------
//
// Their only length rule (2p − 1, 3p − 2 or 3p − 1) already refuses a period
// below 1, whose count 0 asks for more bars than any series holds: such a
// period is NotEnoughData here. A NaN period is refused first, as
// InvalidOptions, as in every other form; its count of 0 would hide it
// behind the length rule.

// The lines of a cascade, its lane record and seeding: DemaLines, TemaLines,
// trix_simd::TrixLines.
template <class L>
struct CascadeLanes {
  static constexpr std::size_t inputs = 1, options = 1, outputs = L::outputs;
  using LaneState = typename L::Lane;
  using IndicatorState = typename L::IndicatorState;

  static frames::Layout<outputs> layout(std::uint64_t p, std::size_t length, OptionalOutputs flags) {
    return L::layout(p, length, flags);
  }
  static LaneState seed(std::uint64_t p, const indicator_types::Inputs<1>& in, const frames::Lines<outputs>& lines) {
    return L::lane(L::seed(p, in[0], lines), ema::multipliers(p));
  }
  static IndicatorState state(std::uint64_t p, const indicator_types::Inputs<1>&, LaneState&& s) {
    return {L::state(s), ema::multipliers(p)};
  }
};

template <class L, class Driver>
struct CascadeAssetsFrame : CascadeLanes<L> {
  using Settings = std::uint64_t;  // the period count

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<1, N>& assets, const std::array<double, 1>& options,
                                       OptionalOutputs) {
    if (std::isnan(options[0])) return types::fail(IndicatorError::InvalidOptions);
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_long_enough(assets, L::min_length(p)); !ok) return types::fail(ok.error());
    return p;
  }
  static Driver driver(Settings, OptionalOutputs) { return {}; }
};

template <class L, class Driver>
struct CascadeOptionsFrame : CascadeLanes<L> {
  using Params = std::uint64_t;  // the period count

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
  static Params params(const std::array<double, 1>& set) { return common::to_count(set[0]); }
  static Driver driver(OptionalOutputs) { return {}; }
};

// DEMA lines [dema, ema]; the lanes start at bar 2p − 2. Flag 0 selects `ema`.
// A period-1 `ema` line lacks a cell for bar 0: the frame gives it a spare
// cell there and drops it after the drive.
struct DemaLines {
  static constexpr std::size_t outputs = 2;
  using State = dema::State;
  using Lane = dema_simd::Lane<double>;
  using IndicatorState = dema::IndicatorState;
  static Lane lane(const State& s, const ema::Multipliers& m) { return dema_simd::lane(s, m); }
  static State state(const Lane& l) { return dema_simd::state(l); }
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
  using Lane = tema_simd::Lane<double>;
  using IndicatorState = tema::IndicatorState;
  static Lane lane(const State& s, const ema::Multipliers& m) { return tema_simd::lane(s, m); }
  static State state(const Lane& l) { return tema_simd::state(l); }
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
