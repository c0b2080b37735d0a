#pragma once
// The two batch frames every engine-driven indicator shares: over N assets
// under one option set, and over one asset under N option sets. The frame
// owns the order of the work (checks, allocation, seeding, scheduling,
// final states); an indicator supplies what differs as a small description
// struct of static members, so that its by_asset/<name>.cpp and
// by_option/<name>.cpp hold only its own checks, seed, kernel and states.
//
// Multi-asset description D:
//   static constexpr std::size_t inputs, options, outputs;
//   using LaneState; using IndicatorState; using Settings;  // Settings: options as converted
//   template <std::size_t N>
//   static types::Result<Settings> check(const Assets<inputs, N>&, const std::array<double, options>&,
//                                        OptionalOutputs);       // every check, in the indicator's order
//   static Layout<outputs> layout(const Settings&, std::size_t length, OptionalOutputs);
//   static LaneState seed(const Settings&, const Inputs<inputs>&, const Lines<outputs>&);
//     or, where every asset's lane is seeded at once, lanes side by side
//     (writing no cell), which the frame then takes in place of `seed`:
//   template <std::size_t N>
//   static std::array<LaneState, N> seed_lanes(const Settings&, const Assets<inputs, N>&);
//   static <driver> driver(const Settings&, OptionalOutputs);  // a road_train::Driver over LaneState
//   static IndicatorState state(const Settings&, const Inputs<inputs>&, LaneState&&);
// A description of both forms may leave check<N> out where Settings is its
// Params: the assets are then checked in the standard order (check_assets).
//
// Multi-option description D:
//   static constexpr std::size_t inputs, options, outputs;
//   using LaneState; using IndicatorState; using Params;      // Params: one option set, precomputed
//   static std::uint64_t min_length(const std::array<double, options>&);  // saturating
//   static types::Result<void> check(const std::array<double, options>&);  // optional
//     The standard order is validate_inputs with the largest minimum, then
//     check() set by set. An indicator with another order defines instead
//   template <std::size_t N>
//   static types::Result<void> check_all(const Inputs<inputs>&, const OptionSets<options, N>&, OptionalOutputs);
//   static Params params(const std::array<double, options>&);
//   static Layout<outputs> layout(const Params&, std::size_t length, OptionalOutputs);
//   static LaneState seed(const Params&, const Inputs<inputs>&, const Lines<outputs>&);
//   static <driver> driver(OptionalOutputs);                   // a road_train::Driver over LaneState, Params
//   static IndicatorState state(const Params&, const Inputs<inputs>&, LaneState&&);
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "common.hpp"
#include "indicator_types.hpp"
#include "indicators/simd_indicators/each_lane.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::frames {

using indicator_types::BatchCalculation;
using indicator_types::Inputs;
using indicator_types::OptionalOutputs;
using indicator_types::Outputs;


// One lane's output lines as the seeding sees them: at their final length,
// each ending with the lane's last bar.
template <std::size_t O>
using Lines = std::array<std::span<double>, O>;

// Where one lane starts and what it writes.
template <std::size_t O>
struct Layout {
  std::uint64_t warm_up = 0;   // leading bars the seeding consumes: the first bar the kernels compute
  std::uint64_t lookback = 0;  // values every input window holds before its run
  std::array<std::size_t, O> lengths{};  // final length of each output line, 0 when not selected
  std::size_t reference = 0;   // the line whose cells the scheduler counts
  std::uint64_t seeded = 0;    // leading cells of the reference line that the seeding writes
};

// ---- checks the multi-asset frames share --------------------------------

// NotEnoughData at the first asset, in the caller's order, whose first
// series is shorter than `min_len`.
template <std::size_t I, std::size_t N>
types::Result<void> each_long_enough(const Assets<I, N>& assets, std::uint64_t min_len) {
  for (const Inputs<I>& a : assets)
    if (a[0].size() < min_len) return types::fail(types::IndicatorError::NotEnoughData);
  return {};
}

// common::validate_inputs on every asset in the caller's order (its length,
// then the lengths of its other series); the first failure decides.
template <std::size_t I, std::size_t N>
types::Result<void> each_valid(const Assets<I, N>& assets, std::uint64_t min_len) {
  for (const Inputs<I>& a : assets)
    if (auto ok = common::validate_inputs(std::span<const common::Series>(a), min_len); !ok) return ok;
  return {};
}

// ---- seeding every asset at once ----------------------------------------

// Series k of every asset, lane i from asset i: what a seeding of all the
// lanes side by side reads.
template <std::size_t I, std::size_t N>
std::array<std::span<const double>, N> series_of(const Assets<I, N>& assets, std::size_t k = 0) {
  std::array<std::span<const double>, N> series;
  for (std::size_t i = 0; i < N; ++i) series[i] = assets[i][k];
  return series;
}

// Each of N seeds as a lane record.
template <class Seed, std::size_t N, class Lane>
auto lanes_of(const std::array<Seed, N>& seeds, Lane&& lane) {
  std::array<decltype(lane(seeds[0])), N> lanes;
  for (std::size_t i = 0; i < N; ++i) lanes[i] = lane(seeds[i]);
  return lanes;
}

// ---- drivers that serve both forms --------------------------------------

// Lane j's period in a driver of both forms: `shared` over assets (no
// params), else its option set's: the set itself where it is a count, else
// its `period`.
template <class P>
std::uint64_t period_of(const P* set, std::uint64_t shared) {
  if constexpr (road_train::kAssetLanes<P>) return shared;
  else if constexpr (std::is_integral_v<P>) return *set;
  else return set->period;
}

// The driver of both forms of a kernel that walks each pair on its own and
// takes each lane's period: Kernel::run<K>(inputs, outputs, states, period),
// period(j) lane j's. Over assets every lane's period is `period`.
template <class Kernel>
struct PeriodDriver {
  static constexpr bool by_pairs = true;
  std::uint64_t period = 0;
  template <std::size_t K, class S, class P>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                road_train::LaneParams<P, K> params) const {
    Kernel::template run<K>(in, out, states, [&](std::size_t j) { return period_of(params[j], period); });
  }
};

// The same for a kernel whose one lane alone is its one-series loop: over
// option sets of distinct periods each lane is handed all its bars at once
// (road_train::WholeLanes), where each run between two lanes' starts would
// call every lane's loop again.
template <class Kernel>
struct WholePeriodDriver : PeriodDriver<Kernel> {
  static constexpr bool whole_lanes = true;
};

// PeriodDriver, handed groups of four lanes where the processor has vectors
// of four doubles: kernels that step four lanes as one vector there (ef's
// and kama's ef_simd::four, four_lanes::watched) left half of each
// operation idle in pairs. A wider group goes four lanes at a time, so that
// no kernel wider than four is compiled, and the periods of every group go
// through one type, so that none is compiled once per group size.
// Elsewhere a pair at a time.
template <class P>
struct GroupPeriods {
  const P* const* params;
  std::uint64_t shared;
  std::uint64_t operator()(std::size_t l) const { return period_of(params[l], shared); }
};
template <class Kernel>
struct GroupDriver : PeriodDriver<Kernel> {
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

// The same for a kernel that takes each lane's precomputed Params P:
// params(j) is lane j's, over assets every lane's is `shared`.
template <class Kernel, class P>
struct ParamsDriver {
  static constexpr bool by_pairs = true;
  P shared{};
  template <std::size_t K, class S, class Q>
  void next_run(road_train::LaneInputs<K> in, road_train::LaneOutputs<K> out, road_train::LaneStates<S, K> states,
                road_train::LaneParams<Q, K> params) const {
    if constexpr (road_train::kAssetLanes<Q>)
      Kernel::template run<K>(in, out, states, [&](std::size_t) -> const P& { return shared; });
    else
      Kernel::template run<K>(in, out, states, [&](std::size_t j) -> const P& { return *params[j]; });
  }
};

namespace detail {

// A lane's output lines and the engine's view of them. Every line ends at
// the lane's last bar. A line longer than the reference line keeps its
// leading cells for the seeding, and the engine sees its last cells, as many
// as the reference line has. A line shorter than it (its first bars have no
// cell) is allocated with spare cells in front that take the kernels' values
// for those bars and are dropped after the drive, so kernels never need to know.
template <std::size_t O>
struct LaneLines {
  static_assert(O <= road_train::kMaxWindows, "more output lines than a lane holds");
  Outputs lines;
  std::array<std::size_t, O> spare{};
  road_train::WindowList<road_train::OutWindow> views;

  explicit LaneLines(const std::array<std::size_t, O>& lengths, std::size_t reference = 0) : lines(O) {
    const std::size_t main = lengths[reference];
    for (std::size_t k = 0; k < O; ++k) {
      std::size_t len = lengths[k];
      if (k != reference && len != 0 && len < main) {
        spare[k] = main - len;
        len = main;
      }
      lines[k].resize(len);
      const std::span<double> all(lines[k]);
      views.push_back((k == reference || len == 0) ? all : all.last(main));
    }
  }

  Lines<O> for_seeding() {
    Lines<O> l;
    for (std::size_t k = 0; k < O; ++k) l[k] = std::span<double>(lines[k]).subspan(spare[k]);
    return l;
  }

  Outputs finish() && {
    for (std::size_t k = 0; k < O; ++k)
      if (spare[k] != 0) lines[k].erase(lines[k].begin(), lines[k].begin() + std::ptrdiff_t(spare[k]));
    return std::move(lines);
  }
};

template <std::size_t I>
road_train::WindowList<road_train::InWindow> windows(const Inputs<I>& in) {
  static_assert(I <= road_train::kMaxWindows, "more input series than a lane holds");
  return road_train::WindowList<road_train::InWindow>(in);
}

// Everything after the checks, compiled once per indicator and form for any
// lane count: the lanes are counted, the mover is sized for 16. Lane i reads
// `input(i)`, is laid out, seeded and finished under `setting(i)` and carries
// params + i (none over assets, whose options travel in the driver). Lane i
// takes `seeded[i]` where the lanes were seeded together, else its own seed.
template <class D, class P, class InputOf, class SettingOf, class Driver>
types::Result<BatchCalculation<typename D::IndicatorState>> drive(std::size_t n, InputOf&& input,
                                                                  SettingOf&& setting, const P* params,
                                                                  const Driver& driver, OptionalOutputs flags,
                                                                  std::span<typename D::LaneState> seeded = {}) {
  constexpr std::size_t O = D::outputs;
  using S = typename D::LaneState;
  std::vector<LaneLines<O>> lanes;
  lanes.reserve(n);
  road_train::PrimeMover<S, P, 16> mover(n);
  // A description that seeds its lanes only together has no `seed`.
  const auto seed_of = [&](std::size_t i, const Inputs<D::inputs>& in) -> S {
    if constexpr (requires { D::seed(setting(i), in, lanes[i].for_seeding()); }) {
      if (seeded.empty()) return D::seed(setting(i), in, lanes[i].for_seeding());
    }
    return std::move(seeded[i]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const Inputs<D::inputs>& in = input(i);
    const Layout<O> layout = D::layout(setting(i), in[0].size(), flags);
    lanes.emplace_back(layout.lengths, layout.reference);
    mover.add_asset({.inputs = windows(in),
                     .outputs = lanes[i].views,
                     .state = seed_of(i, in),
                     .index = i,
                     .start = 0,
                     .lookback = layout.lookback,
                     .input_pos = layout.warm_up,
                     .output_pos = layout.seeded,
                     .reference = layout.reference,
                     .params = params == nullptr ? nullptr : params + i});
  }
  std::vector<S> finals = std::move(mover).drive(driver);

  BatchCalculation<typename D::IndicatorState> result;
  result.outputs.reserve(n);
  result.states.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    result.outputs.push_back(std::move(lanes[i]).finish());
    result.states.push_back(D::state(setting(i), input(i), std::move(finals[i])));
  }
  return result;
}

// The multi-asset form after its checks, its lanes seeded together where
// `seeded` holds them.
template <class D>
types::Result<BatchCalculation<typename D::IndicatorState>> drive_assets(std::span<const Inputs<D::inputs>> assets,
                                                                         const typename D::Settings& settings,
                                                                         OptionalOutputs flags,
                                                                         std::span<typename D::LaneState> seeded) {
  return drive<D, road_train::NoParams>(
      assets.size(), [&](std::size_t i) -> const Inputs<D::inputs>& { return assets[i]; },
      [&](std::size_t) -> const typename D::Settings& { return settings; }, nullptr, D::driver(settings, flags),
      flags, seeded);
}

// The multi-option form after its checks.
template <class D>
types::Result<BatchCalculation<typename D::IndicatorState>> drive_options(
    const Inputs<D::inputs>& inputs, std::span<const std::array<double, D::options>> sets, OptionalOutputs flags) {
  // The lanes hold pointers into this list: it is never resized after this.
  std::vector<typename D::Params> params;
  params.reserve(sets.size());
  for (const auto& set : sets) params.push_back(D::params(set));
  return drive<D, typename D::Params>(
      sets.size(), [&](std::size_t) -> const Inputs<D::inputs>& { return inputs; },
      [&](std::size_t i) -> const typename D::Params& { return params[i]; }, params.data(), D::driver(flags), flags);
}

// The standard order of the multi-option checks: the series must serve the
// longest set before any option is judged, then check() set by set.
template <class D>
types::Result<void> check_options(const Inputs<D::inputs>& inputs,
                                  std::span<const std::array<double, D::options>> sets) {
  std::uint64_t need = 0;
  for (const auto& set : sets) need = std::max(need, D::min_length(set));
  if (auto ok = common::validate_inputs(std::span<const common::Series>(inputs), need); !ok)
    return types::fail(ok.error());
  if constexpr (requires { D::check(sets[0]); }) {
    for (const auto& set : sets)
      if (auto ok = D::check(set); !ok) return types::fail(ok.error());
  }
  return {};
}

// The multi-asset checks: the description's check<N>, or, for one that
// serves both forms with one type (Settings = Params) and has no check<N>, the
// standard order: every asset's series (common::validate_inputs against
// min_length, in the caller's order), then check() on the options.
template <class D, std::size_t N>
types::Result<typename D::Settings> check_assets(const Assets<D::inputs, N>& assets,
                                                 const std::array<double, D::options>& options,
                                                 OptionalOutputs flags) {
  if constexpr (requires { D::template check<N>(assets, options, flags); }) {
    return D::template check<N>(assets, options, flags);
  } else {
    if (auto ok = each_valid(assets, D::min_length(options)); !ok) return types::fail(ok.error());
    if constexpr (requires { D::check(options); }) {
      if (auto ok = D::check(options); !ok) return types::fail(ok.error());
    }
    return D::params(options);
  }
}

}  // namespace detail

// ---- the multi-asset frame ----------------------------------------------

template <class D, std::size_t N>
  requires(N == 2 || N == 4 || N == 8 || N == 16)
types::Result<BatchCalculation<typename D::IndicatorState>> by_assets(
    const Assets<D::inputs, N>& assets, const std::array<double, D::options>& options, OptionalOutputs flags) {
  const auto checked = detail::check_assets<D, N>(assets, options, flags);
  if (!checked) return types::fail(checked.error());
  const std::span<const Inputs<D::inputs>> all(assets);
  if constexpr (requires { D::template seed_lanes<N>(*checked, assets); }) {
    std::array<typename D::LaneState, N> seeds = D::template seed_lanes<N>(*checked, assets);
    return detail::drive_assets<D>(all, *checked, flags, seeds);
  } else {
    return detail::drive_assets<D>(all, *checked, flags, {});
  }
}

// ---- the multi-option frame ---------------------------------------------

template <class D, std::size_t N>
  requires(N == 2 || N == 4 || N == 8 || N == 16)
types::Result<BatchCalculation<typename D::IndicatorState>> by_options(
    const Inputs<D::inputs>& inputs, const OptionSets<D::options, N>& sets, OptionalOutputs flags) {
  const std::span<const std::array<double, D::options>> all(sets);
  if constexpr (requires { D::template check_all<N>(inputs, sets, flags); }) {
    if (auto ok = D::template check_all<N>(inputs, sets, flags); !ok) return types::fail(ok.error());
  } else {
    if (auto ok = detail::check_options<D>(inputs, all); !ok) return types::fail(ok.error());
  }
  return detail::drive_options<D>(inputs, all, flags);
}

// ---- the drivers by name ------------------------------------------------

// The driver a description hands to the engine: over assets (driver built
// from the settings) and over option sets (driver built from the selection).
template <class D>
using AssetsDriverOf =
    decltype(D::driver(std::declval<const typename D::Settings&>(), std::declval<OptionalOutputs>()));
template <class D>
using OptionsDriverOf = decltype(D::driver(std::declval<OptionalOutputs>()));

}  // namespace orvik::indicators::simd_indicators::frames
