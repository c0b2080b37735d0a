#pragma once
// Lanes of the regression family (linreg, tsf, fosc): K running states side
// by side, and the one driver that advances them over a run. A lane takes the
// one-series window step with the lanes' rounding (four fused multiply-adds
// where the one-series step rounds each product, see linreg::mul_add), so a
// lane's values may differ from the one-series values in the last bits, but
// never depend on the group size or on the other lanes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "fault.hpp"
#include "indicators/linreg.hpp"
#include "indicators/simd_indicators/lanes.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::linreg_simd {

// K `linreg::State` side by side, lane i from the i-th state. Lives for one run.
template <std::size_t K>
struct SimdState {
  Lanes<K> sum_x = Lanes<K>::zero();
  Lanes<K> sum_y = Lanes<K>::zero();
  Lanes<K> sum_xy = Lanes<K>::zero();
  Lanes<K> per = Lanes<K>::zero();

  // Lane i from states[i]; at least K of them.
  static SimdState new_mut_ref(std::span<linreg::State* const> states) {
    ORVIK_ASSERT(states.size() >= K, "fewer regression states than lanes");
    SimdState s;
    for (std::size_t i = 0; i < K; ++i) {
      s.sum_x.set(i, states[i]->sum_x);
      s.sum_y.set(i, states[i]->sum_y);
      s.sum_xy.set(i, states[i]->sum_xy);
      s.per.set(i, states[i]->per);
    }
    return s;
  }

  // Lane i into states[i]; `per` is left alone, no step changes it.
  void write_states(std::span<linreg::State* const> states) const {
    ORVIK_ASSERT(states.size() >= K, "fewer regression states than lanes to write back");
    for (std::size_t i = 0; i < K; ++i) {
      states[i]->sum_x = sum_x[i];
      states[i]->sum_y = sum_y[i];
      states[i]->sum_xy = sum_xy[i];
    }
  }

  std::array<linreg::State, K> to_states() const {
    std::array<linreg::State, K> out;
    for (std::size_t i = 0; i < K; ++i) out[i] = {sum_x[i], sum_y[i], sum_xy[i], per[i]};
    return out;
  }
};

// The lanes of one run: bar t of lane i takes newest[i][t] and lets
// leaving[i][t] go; line k of lane i is written where out[k][i] is set.
template <class L, std::size_t K, class S>
void advance(S& s, std::size_t run, const std::array<const double*, K>& newest,
             const std::array<const double*, K>& leaving, const Lanes<K>& w, const Lanes<K>& w1,
             const std::array<std::array<double*, K>, L::outputs>& out) {
  for (std::size_t t = 0; t < run; ++t) {
    const Lanes<K> y = Lanes<K>::gather([&](std::size_t i) { return newest[i][t]; });
    const Lanes<K> oldest = Lanes<K>::gather([&](std::size_t i) { return leaving[i][t]; });
    const std::array<Lanes<K>, L::outputs> v = L::template bar<true>(s, y, oldest, w, w1);
    for (std::size_t k = 0; k < L::outputs; ++k)
      for (std::size_t i = 0; i < K; ++i)
        if (out[k][i] != nullptr) out[k][i][t] = v[k][i];
  }
}

// The driver of every engine instance of the family. Over assets (P =
// NoParams) `period` is every lane's period; over option sets (P = the
// period count) each lane's comes with its parameter. `want[k]` tells
// whether line k is written (line 0, the main line, always is).
template <class L, template <std::size_t> class Simd, class P>
struct Driver {
  std::uint64_t period = 0;
  std::array<bool, L::outputs> want{};

  // Lane i's input window starts p values before its first bar: bar t reads
  // position p + t and lets position t + 1 leave (position 0 left before).
  template <std::size_t K>
  void next_run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
                road_train::LaneStates<typename L::RunningState, K> states,
                road_train::LaneParams<P, K> params) const {
    ORVIK_ASSERT(!outputs[0].empty(), "regression lane without output lines");
    const std::size_t run = outputs[0][0].size();
    std::array<const double*, K> newest{}, leaving{};
    std::array<std::array<double*, K>, L::outputs> out{};
    Lanes<K> w = Lanes<K>::zero();
    for (std::size_t i = 0; i < K; ++i) {
      std::uint64_t p = period;
      if constexpr (!std::is_same_v<P, road_train::NoParams>) {
        ORVIK_ASSERT(params[i] != nullptr, "regression lane without its period");
        p = *params[i];
      }
      ORVIK_ASSERT(!inputs[i].empty() && outputs[i].size() == L::outputs, "regression lane of the wrong shape");
      const std::span<const double> window = inputs[i][0];
      ORVIK_ASSERT(p >= 1 && window.size() >= p && window.size() - p >= run, "regression input window too short");
      newest[i] = window.data() + p;
      leaving[i] = window.data() + 1;
      w.set(i, static_cast<double>(p));
      for (std::size_t k = 0; k < L::outputs; ++k) {
        const std::span<double> line = outputs[i][k];
        if (!want[k] || line.empty()) continue;
        ORVIK_ASSERT(line.size() >= run, "regression output window too short");
        out[k][i] = line.data();
      }
    }
    Simd<K> s = Simd<K>::new_mut_ref(states);
    advance<L, K>(s, run, newest, leaving, w, 1.0 + w, out);
    s.write_states(states);
  }
};

// Which lines a call writes: the main line, and each optional line its flag selects.
template <class L>
std::array<bool, L::outputs> wanted(indicator_types::OptionalOutputs flags) {
  std::array<bool, L::outputs> want{};
  want[0] = true;
  for (std::size_t k = 1; k < L::outputs; ++k) want[k] = indicator_types::selected(flags, k - 1);
  return want;
}

}  // namespace orvik::indicators::simd_indicators::linreg_simd

// The four lane counts of a frame of the family: declared `extern` in its
// header, instantiated (EXTERN left empty) in its source. Used inside the
// frame's namespace, NAME being the indicator.
#define ORVIK_REGRESSION_BY_ASSETS_N(EXTERN, NAME, N)                                                  \
  EXTERN template types::Result<indicator_types::BatchCalculation<indicators::NAME::IndicatorState>>   \
  indicator_by_assets<N>(const std::array<indicator_types::Inputs<1>, N>&, const std::array<double, 1>&, \
                         indicator_types::OptionalOutputs);
#define ORVIK_REGRESSION_BY_ASSETS(EXTERN, NAME)                                            \
  ORVIK_REGRESSION_BY_ASSETS_N(EXTERN, NAME, 2) ORVIK_REGRESSION_BY_ASSETS_N(EXTERN, NAME, 4) \
  ORVIK_REGRESSION_BY_ASSETS_N(EXTERN, NAME, 8) ORVIK_REGRESSION_BY_ASSETS_N(EXTERN, NAME, 16)
#define ORVIK_REGRESSION_BY_OPTIONS_N(EXTERN, NAME, N)                                                      \
  EXTERN template types::Result<indicator_types::BatchCalculation<indicators::NAME::IndicatorState>>        \
  indicator_by_options<N>(const indicator_types::Inputs<1>&, const std::array<std::array<double, 1>, N>&, \
                          indicator_types::OptionalOutputs);
#define ORVIK_REGRESSION_BY_OPTIONS(EXTERN, NAME)                                             \
  ORVIK_REGRESSION_BY_OPTIONS_N(EXTERN, NAME, 2) ORVIK_REGRESSION_BY_OPTIONS_N(EXTERN, NAME, 4) \
  ORVIK_REGRESSION_BY_OPTIONS_N(EXTERN, NAME, 8) ORVIK_REGRESSION_BY_OPTIONS_N(EXTERN, NAME, 16)
