#pragma once
// Ease of movement: how far a bar's mid-point moved since the previous bar,
// per unit of volume, scaled by the bar's range: ((distance × 10000) × range′)
// ÷ volume′, range′ and volume′ floored at the machine epsilon (a NaN stays
// NaN: a missing volume is not a bar without volume). No options;
// seeded from bar 0, so n bars give n − 1 values. Optional output 0 is the
// mid-point of every bar (n values, bar 0's included).
#include <array>
#include <cstddef>
#include <optional>

#include "indicator_types.hpp"
#include "indicators/epsilon_floor.hpp"
#include "indicators/medprice.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::emv {

// A bar's mid-point, as the medprice transform rounds it.
template <class T>
inline T mid_point(const T& high, const T& low) {
  return medprice::Member::value(high, low);
}

// One bar's value from its mid-point and the previous bar's, in exactly
// this order (the box ratio (volume′ ÷ 10000) ÷ range′ is never formed).
template <class T>
inline T step(const T& mid, const T& prev_mid, const T& high, const T& low, const T& volume) {
  using epsilon_floor::floor_keeping_nan;
  const T distance = mid - prev_mid;
  return ((distance * 10000.0) * floor_keeping_nan(high - low)) / floor_keeping_nan(volume);
}

struct IndicatorState {
  double prev_medprice = 0.0;  // the mid-point of the last bar taken in

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides only by floored values
  // and indexes by nothing (a NaN or an infinity read back carries on as it
  // would have).
  ORVIK_JSON_RECORD(IndicatorState, prev_medprice)
};

constexpr std::size_t kInputs = 3;  // high, low, volume
constexpr std::size_t kOptions = 0;
constexpr std::size_t kMinData = 2;

// Outputs: emv, then medprice (empty unless flag 0 is set).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 0>& options = {},
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::emv
