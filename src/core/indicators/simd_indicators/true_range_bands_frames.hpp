#pragma once
// The batch-frame descriptions of SuperTrend and the Keltner channel (see
// frames.hpp for the contract). Each lane is seeded on the scalar path over
// bars 0 .. p − 1, which also fills the head of the lines that cover warm-up
// bars (tr, and SuperTrend's medprice), and the lanes run from bar p.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/true_range_bands_simd.hpp"
#include "indicators/supertrend.hpp"
#include "indicators/true_range_bands.hpp"
#include "indicators/wilders.hpp"
#include "types.hpp"

namespace orvik::indicators::simd_indicators::true_range_bands_frames {

using indicator_types::Inputs;
using indicator_types::OptionalOutputs;
using types::IndicatorError;

// What differs between the two indicators around their lanes.
struct SuperTrend {
  using Lane = supertrend_simd::Lane<double>;
  using IndicatorState = indicators::supertrend::IndicatorState;
  using Params = true_range_bands_simd::SuperTrendParams;
  static constexpr std::size_t outputs = indicators::supertrend::kOutputs;
  static auto multipliers(std::uint64_t p) { return wilders::multipliers(p); }
  static auto lengths(std::uint64_t p, std::size_t n, OptionalOutputs flags) {
    return indicators::supertrend::lengths(p, n, flags);
  }
  static Lane seed(const Params& s, const Inputs<3>& in, const frames::Lines<outputs>& lines) {
    using indicators::supertrend::State;
    return supertrend_simd::lane(State::init_state(in[0], in[1], in[2], s.step, s.period, lines[2], lines[3]),
                                 s.multipliers, s.step);
  }
  static IndicatorState state(const Params& s, Lane&& l) { return {supertrend_simd::state(l), s.multipliers, s.step}; }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane, K> states) {
    true_range_bands_simd::run_supertrend<K>(in, out, states);
  }
};

struct KeltnerChannel {
  using Lane = keltnerchannel_simd::Lane<double>;
  using IndicatorState = indicators::keltnerchannel::IndicatorState;
  using Params = true_range_bands_simd::KeltnerChannelParams;
  static constexpr std::size_t outputs = indicators::keltnerchannel::kOutputs;
  static auto multipliers(std::uint64_t p) { return indicators::keltnerchannel::multipliers(p); }
  static auto lengths(std::uint64_t p, std::size_t n, OptionalOutputs flags) {
    return indicators::keltnerchannel::lengths(p, n, flags);
  }
  static Lane seed(const Params& s, const Inputs<3>& in, const frames::Lines<outputs>& lines) {
    using indicators::keltnerchannel::State;
    const auto [a, b] = s.multipliers.second;
    return keltnerchannel_simd::lane(State::init_state(in[0], in[1], in[2], a, b, s.period, lines[4]),
                                     s.multipliers, s.step);
  }
  static IndicatorState state(const Params& s, Lane&& l) {
    return {s.multipliers, keltnerchannel_simd::state(l), s.step};
  }
  template <std::size_t K>
  static void run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                  road_train::LaneStates<Lane, K> states) {
    true_range_bands_simd::run_keltnerchannel<K>(in, out, states);
  }
};

// Both batch forms' driver: the lanes run alike whatever their options.
template <class B, class P>
struct Driver {
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out,
                road_train::LaneStates<typename B::Lane, K> states, road_train::LaneParams<P, K>) const {
    B::template run<K>(in, out, states);
  }
};

template <class B>
struct Common {
  static constexpr std::size_t inputs = 3, options = 2, outputs = B::outputs;
  using LaneState = typename B::Lane;
  using IndicatorState = typename B::IndicatorState;
  using Params = typename B::Params;

  static Params params(const std::array<double, 2>& set) {
    const std::uint64_t p = common::to_count(set[0]);
    return {p, set[1], B::multipliers(p)};
  }
  static frames::Layout<outputs> layout(const Params& s, std::size_t length, OptionalOutputs flags) {
    return {.warm_up = s.period, .lookback = 0, .lengths = B::lengths(s.period, length, flags)};
  }
  static LaneState seed(const Params& s, const Inputs<3>& in, const frames::Lines<outputs>& lines) {
    return B::seed(s, in, lines);
  }
  static IndicatorState state(const Params& s, const Inputs<3>&, LaneState&& st) {
    return B::state(s, std::move(st));
  }
};

// Over assets, the checks in the order of the one-series calls, asset by
// asset: SuperTrend's too few highs (NotEnoughData), then unequal series
// (InvalidInputs), and only then the options; the Keltner channel's options
// first (its one-series call tests them before the data), then the series.
template <class B, bool OptionsFirst>
struct AssetsFrame : Common<B> {
  using Settings = typename Common<B>::Params;

  template <std::size_t N>
  static types::Result<Settings> check(const frames::Assets<3, N>& assets, const std::array<double, 2>& options,
                                       OptionalOutputs) {
    const bool valid = true_range_bands::valid_options(options);
    if (OptionsFirst && !valid) return types::fail(IndicatorError::InvalidOptions);
    const std::uint64_t p = common::to_count(options[0]);
    if (auto ok = frames::each_valid(assets, common::sat_add(p, 1)); !ok) return types::fail(ok.error());
    if (!valid) return types::fail(IndicatorError::InvalidOptions);
    return Common<B>::params(options);
  }
  static Driver<B, road_train::NoParams> driver(const Settings&, OptionalOutputs) { return {}; }
};

// Over option sets: the series must serve the longest period before any set
// is judged; then a period below 1 or NaN, or a step at or below 0 or NaN, is
// InvalidOptions.
template <class B>
struct OptionsFrame : Common<B> {
  static std::uint64_t min_length(const std::array<double, 2>& set) {
    return common::sat_add(common::to_count(set[0]), 1);
  }
  static types::Result<void> check(const std::array<double, 2>& set) {
    if (!true_range_bands::valid_options(set)) return types::fail(IndicatorError::InvalidOptions);
    return {};
  }
  static Driver<B, typename B::Params> driver(OptionalOutputs) { return {}; }
};

}  // namespace orvik::indicators::simd_indicators::true_range_bands_frames
