#pragma once
// On-balance volume: a running total of volume, added on a bar whose close
// rises against the previous close, subtracted on one whose close falls, left
// out when the close is unchanged (or either close is NaN). No options; seeded
// from bar 0, so n bars give n − 1 values.
#include <array>
#include <cstddef>
#include <optional>

#include "indicator_types.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::obv {

// One bar, shared by the one-series path and the lanes. The signed volume is
// chosen apart from the total, so that the total's own chain from bar to bar
// is one addition: +V on a rise, −V on a fall (a − b and a + (−b) are the
// same IEEE result), −0.0 on an unchanged bar (x + −0.0 is x for every x,
// −0.0 and NaN included). Only the sign of a NaN can tell: a NaN volume on a
// falling bar enters the total with its sign flipped.
template <class T>
inline T step(T& obv, T& prev_close, const T& close, const T& volume) {
  using numeric::select;
  const T signed_volume =
      select(close > prev_close, volume, select(close < prev_close, -volume, numeric::splat<T>(-0.0)));
  obv = obv + signed_volume;
  prev_close = close;
  return obv;
}

struct IndicatorState {
  double obv = 0.0;         // the last output; a calculation starts it at +0.0
  double prev_close = 0.0;  // the close of the last bar taken in

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<2>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step divides and indexes by nothing
  // (a NaN or an infinity read back carries on as it would have).
  ORVIK_JSON_RECORD(IndicatorState, obv, prev_close)
};

constexpr std::size_t kInputs = 2;  // close, volume
constexpr std::size_t kOptions = 0;
constexpr std::size_t kMinData = 2;

// The flags are ignored: obv has no optional output.
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<2>& inputs,
                                                                      const std::array<double, 0>& options = {},
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::obv
