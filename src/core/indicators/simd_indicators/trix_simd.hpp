#pragma once
// TRIX in lanes: the TEMA lane record (tema_simd::Lane) advanced by
// trix::step, and the lines a TRIX frame lays out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicator_types.hpp"
#include "indicators/simd_indicators/frames.hpp"
#include "indicators/simd_indicators/tema_simd.hpp"
#include "indicators/trix.hpp"

namespace orvik::indicators::simd_indicators::trix_simd {

// One run of a group: output lines [trix, tema, dema, ema] per lane.
template <std::size_t K>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<tema_simd::Lane<double>, K> states) {
  tema_simd::walk<K, 4>(inputs, outputs, states, [](auto& s, const auto& x) {
    auto t = x, d = x;
    const auto r = trix::step(s.ema1, s.ema2, s.ema3, x, s.alpha, s.decay, t, d);
    return std::array{r, t, d, s.ema1};
  });
}

// TRIX lines [trix, tema, dema, ema] for the cascade frames of
// exponential_frames.hpp; the lanes start at bar 3p − 2, after the seeding
// the one-series calculation runs. Flag k selects optional line k.
struct TrixLines {
  static constexpr std::size_t outputs = 4;
  using State = tema::State;
  using Lane = tema_simd::Lane<double>;
  using IndicatorState = trix::IndicatorState;
  static Lane lane(const State& s, const ema::Multipliers& m) { return tema_simd::lane(s, m); }
  static State state(const Lane& l) { return tema_simd::state(l); }
  static constexpr std::uint64_t min_length(std::uint64_t p) { return trix::min_length(p); }
  static frames::Layout<4> layout(std::uint64_t p, std::size_t length, indicator_types::OptionalOutputs flags) {
    const std::size_t main = length - (3 * p - 2);
    return {.warm_up = 3 * p - 2,
            .lookback = 0,
            .lengths = {main, indicator_types::selected(flags, 0) ? main + 1 : 0,
                        indicator_types::selected(flags, 1) ? length - (2 * p - 2) : 0,
                        indicator_types::selected(flags, 2) ? length - p : 0}};
  }
  static State seed(std::uint64_t p, std::span<const double> x, const frames::Lines<4>& lines) {
    return trix::init_state(x, p, lines[0].size(), {lines[1], lines[2], lines[3]});
  }
};

}  // namespace orvik::indicators::simd_indicators::trix_simd
