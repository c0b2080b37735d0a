#pragma once
// Volume-weighted average price: the running sum of typical price × volume
// over every bar since the first, divided by the running sum of volume, never
// reset. No warm-up: n bars give n values. Optional output 0 is the typical
// price itself.
#include <array>
#include <cstddef>
#include <optional>

#include "indicator_types.hpp"
#include "indicators/typprice.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::vwap {

// One bar, shared by the one-series path and the lanes: the product rounded
// before it is added, and no guard on the division (0 / 0 is NaN while the
// volume sum is zero, x / 0 an infinity when volumes cancel).
template <class T>
inline T step(T& pv_sum, T& vol_sum, const T& typical, const T& volume) {
  pv_sum = pv_sum + typical * volume;
  vol_sum = vol_sum + volume;
  return pv_sum / vol_sum;
}

// The typical price, as the typprice transform rounds it.
template <class T>
inline T typical_price(const T& high, const T& low, const T& close) {
  return typprice::Member::value(high, low, close);
}

struct IndicatorState {
  double pv_sum = 0.0;   // Σ typical price × volume; a calculation starts it at +0.0
  double vol_sum = 0.0;  // Σ volume

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<4>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step indexes by nothing, and a zero
  // sum divides as IEEE says on every path (a NaN or an infinity read back
  // carries on as it would have).
  ORVIK_JSON_RECORD(IndicatorState, pv_sum, vol_sum)
};

constexpr std::size_t kInputs = 4;  // high, low, close, volume
constexpr std::size_t kOptions = 0;
constexpr std::size_t kMinData = 1;

// Outputs: vwap, then typprice (empty unless flag 0 is set).
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<4>& inputs,
                                                                      const std::array<double, 0>& options = {},
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::vwap
