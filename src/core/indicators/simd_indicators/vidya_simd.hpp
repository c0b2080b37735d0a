#pragma once
// The states of K variable index dynamic averages side by side, lane k
// holding the `indicators::vidya::State` of the k-th lane of a group, and the
// kernel of both vidya drivers. The step is the core's template over the
// deviation lanes of stddev_simd.hpp, operation for operation the scalar one
// (the five fused multiply-adds lane by lane), so every lane's values are bit
// for bit those of the one-series calculation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault.hpp"
#include "indicators/simd_indicators/adaptive_frames.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/simd_indicators/stddev_simd.hpp"
#include "indicators/simd_indicators/window_lanes.hpp"
#include "indicators/vidya.hpp"

namespace orvik::indicators::simd_indicators::vidya_simd {

namespace core = indicators::vidya;

template <std::size_t K>
struct SimdState {
  stddev_simd::SimdState<K> short_state;
  stddev_simd::SimdState<K> long_state;
  Lanes<K> prev_vidya;

  // Lane k from the k-th state; at least K of them.
  static SimdState make(std::span<core::State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer states than lanes");
    std::array<stddev::State*, K> shorts, longs;
    for (std::size_t k = 0; k < K; ++k) {
      shorts[k] = &states[k]->short_state;
      longs[k] = &states[k]->long_state;
    }
    return {stddev_simd::SimdState<K>::make(shorts), stddev_simd::SimdState<K>::make(longs),
            window_lanes::gather_field<&core::State::prev_vidya, K>(states)};
  }

  // Lane k into the k-th state; at least K of them.
  void write_states(std::span<core::State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer states than lanes");
    std::array<stddev::State*, K> shorts, longs;
    for (std::size_t k = 0; k < K; ++k) {
      shorts[k] = &states[k]->short_state;
      longs[k] = &states[k]->long_state;
    }
    short_state.write_states(shorts);
    long_state.write_states(longs);
    window_lanes::scatter_field<&core::State::prev_vidya>(prev_vidya, states);
  }
};

// One lane's options, precomputed once per call.
struct Params {
  std::pair<double, double> multipliers;  // 1 / short, 1 / long
  std::pair<std::uint64_t, std::uint64_t> periods;
  double alpha;
};

// Which optional lines the kernels write: short_sma, long_sma, short_stddev,
// long_stddev.
struct Wanted {
  bool any = false;
  std::array<bool, 4> line{};

  static Wanted of(indicator_types::OptionalOutputs flags) {
    Wanted w;
    for (std::size_t k = 0; k < 4; ++k) w.any = (w.line[k] = indicator_types::selected(flags, k)) || w.any;
    return w;
  }
};

// One option set over a series of at least `long` values: its lines at their
// final lengths, seeded over the warm-up, and the windows the kernels write
// (every one n - long cells, from the first bar after the warm-up).
template <class P = road_train::NoParams>
adaptive_frames::Lane<core::State, P> seed(const Params& o, std::span<const double> x,
                                          indicator_types::OptionalOutputs flags, const P* params = nullptr) {
  const auto [s, l] = o.periods;
  adaptive_frames::Lane<core::State, P> lane;
  lane.lines.resize(5);
  const auto len = core::lengths(s, l, x.size(), flags);
  for (std::size_t k = 0; k < 5; ++k) lane.lines[k].resize(len[k]);
  auto& ln = lane.lines;
  lane.state = core::State::init_state(s, l, x, o.alpha, {ln[0], ln[1], ln[2], ln[3], ln[4]});
  lane.windows = {adaptive_frames::tail(ln[0], 1), adaptive_frames::tail(ln[1], l - s), adaptive_frames::tail(ln[2], 0),
                  adaptive_frames::tail(ln[3], l - s), adaptive_frames::tail(ln[4], 0)};
  lane.warm_up = l;
  lane.params = params;
  return lane;
}

// The options of one set, checked: periods as counts and their reciprocals.
inline Params params_of(const std::array<double, 3>& o) {
  const std::uint64_t s = common::to_count(o[0]), l = common::to_count(o[1]);
  return {{1.0 / static_cast<double>(s), 1.0 / static_cast<double>(l)}, {s, l}, o[2]};
}

// Advances the K lanes of a group over `bars` bars; lane j's window holds
// its long period of values before the run.
template <std::size_t K>
void advance(road_train::LaneStates<core::State, K> states, road_train::LaneInputs<K> inputs,
             road_train::LaneOutputs<K> outputs, const std::array<const Params*, K>& lanes, const Wanted& want,
             std::size_t bars) {
  const std::array<const double*, K> w = window_lanes::windows(inputs, 0);
  std::array<std::array<double*, K>, 5> out{};
  for (std::size_t j = 0; j < K; ++j)
    for (std::size_t m = 0; m < 5; ++m)
      if (m == 0 || (want.any && want.line[m - 1])) out[m][j] = outputs[j][m].data();
  const auto lane = [&](auto field) { return Lanes<K>::gather([&](std::size_t j) { return field(*lanes[j]); }); };
  const Lanes<K> m_s = lane([](const Params& p) { return p.multipliers.first; });
  const Lanes<K> m_l = lane([](const Params& p) { return p.multipliers.second; });
  const Lanes<K> alpha = lane([](const Params& p) { return p.alpha; });
  const Lanes<K> most = lane([](const Params& p) { return core::ratio_bound(p.periods.first, p.periods.second); });
  const Lanes<K> long_count = lane([](const Params& p) { return static_cast<double>(p.periods.second); });
  // Each lane's window holds its long period of values before the run.
  core::Stillness<Lanes<K>> still{
      Lanes<K>::gather([&](std::size_t j) { return w[j][lanes[j]->periods.second - 1]; }),
      Lanes<K>::gather([&](std::size_t j) {
        return core::Stillness<Lanes<K>>::count({w[j], lanes[j]->periods.second});
      })};

  SimdState<K> s = SimdState<K>::make(states);
  for (std::size_t t = 0; t < bars; ++t) {
    const Lanes<K> x = Lanes<K>::gather([&](std::size_t j) { return w[j][lanes[j]->periods.second + t]; });
    const Lanes<K> o_s = Lanes<K>::gather(
        [&](std::size_t j) { return w[j][lanes[j]->periods.second - lanes[j]->periods.first + t]; });
    const Lanes<K> o_l = Lanes<K>::gather([&](std::size_t j) { return w[j][t]; });
    const core::Bar<Lanes<K>> b = core::step(s, x, o_s, o_l, m_s, m_l, alpha, most, still.next(x, long_count));
    const std::array<const Lanes<K>*, 5> values{&b.vidya, &b.short_mean, &b.long_mean, &b.short_dev, &b.long_dev};
    for (std::size_t m = 0; m < 5; ++m)
      if (out[m][0] != nullptr)
        for (std::size_t j = 0; j < K; ++j) out[m][j][t] = (*values[m])[j];
  }
  s.write_states(states);
}

}  // namespace orvik::indicators::simd_indicators::vidya_simd
