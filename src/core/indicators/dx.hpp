#pragma once
// Wilder's directional movement index: 100 × |+DM − −DM| / (+DM + −DM) over
// the smoothed sums of the directional indicator's running state, which dx
// advances with the same step and only another last step.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "indicator_types.hpp"
#include "indicators/di.hpp"
#include "indicators/missing_bars.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::dx {

// (|dmup − dmdown| × 100.0) / (dmdown + dmup), each operation rounded on its
// own. No directional movement at all (0 / 0) gives 0, a NaN sum (a NaN high
// or low went in) NaN. The quotient never exceeds 100 but by rounding: where
// one sum is 0, (x × 100) / x can be 100.00000000000001; such a value is 100.
// No floor: a negative sum, which only a saved state can hold, passes as it
// is.
template <class T>
inline T index(const di::Sums<T>& s) {
  using numeric::abs;
  const T both = s.dm.dmdown + s.dm.dmup;
  const T x = (abs(s.dm.dmup - s.dm.dmdown) * numeric::splat<T>(100.0)) / both;
  constexpr double kNoFloor = -std::numeric_limits<double>::infinity();
  return numeric::cleared(missing_bars::within(x, kNoFloor, 100.0), both == numeric::splat<T>(0.0));
}

struct IndicatorState {
  di::State state;
  di::Multipliers multipliers;

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<3>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // Nothing to check after reading: the step indexes by nothing, and any
  // pair of factors is a valid (if unusual) smoothing.
  ORVIK_JSON_RECORD(IndicatorState, state, multipliers)
};

constexpr std::size_t kInputs = 3;
constexpr std::size_t kOptions = 1;

// Inputs high, low, close; options [period]; flag 0 selects `atr`, flag 1
// `tr`. Outputs [dx: n − p values; atr: n − p or empty; tr: n − 1 or empty].
types::Result<indicator_types::Calculation<IndicatorState>> indicator(const indicator_types::Inputs<3>& inputs,
                                                                      const std::array<double, 1>& options,
                                                                      indicator_types::OptionalOutputs flags = std::nullopt);

// p + 1, saturating like dm's.
using dm::min_data;

}  // namespace orvik::indicators::dx
