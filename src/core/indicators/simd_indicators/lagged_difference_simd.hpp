#pragma once
// Lane kernel of the indicators that compare each bar with the bar `period`
// places before it (roc, rocr). Nothing runs from bar to bar, so the lane
// record is empty (the lane state is a placeholder) and every value comes
// from the lane's input window, which the engine opens `period` values
// before the run; every lane performs the Rule's one-series operations, so
// its values are those of the one-series calculation bit for bit.
#include <cstddef>
#include <tuple>

#include "indicators/lagged_difference.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"

namespace orvik::indicators::simd_indicators::lagged_difference_simd {

template <class T>
struct Lane {
  auto fields() { return std::tie(); }
};

// Lane j's cell t compares its window's value period(j) + t with value t.
template <class Rule, std::size_t K, class Period>
void run(road_train::LaneInputs<K> inputs, road_train::LaneOutputs<K> outputs,
         road_train::LaneStates<Lane<double>, K> states, Period&& period) {
  const auto taps = lane_walk::taps_of<K, 2>(inputs, [&](std::size_t j, std::size_t i, road_train::InList in) {
    return in[0].data() + (i == 0 ? period(j) : 0);  // current, base
  });
  lane_walk::walk<K, Lane>(taps, lane_walk::lines_of<K, Rule::outputs>(outputs), states,
                           lane_walk::run_of<K>(outputs),
                           [](auto&, const auto& x) { return Rule::step(x[0], x[1]); });
}

}  // namespace orvik::indicators::simd_indicators::lagged_difference_simd
