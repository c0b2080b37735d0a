#pragma once
// Kaufman's adaptive moving average: an exponential-style average whose
// factor is recomputed every bar from the efficiency ratio of the last
// `period` bars, ((fast - slow) * ratio + slow)^2 with fast = 2/3 and
// slow = 2/31. The ratio and its carried path are the efficiency ratio's
// own (indicators/ef.hpp), so the optional `ef` output equals that indicator:
// the path forgets a change far larger than the rest once it has left the
// window, as the ratio's does; the average, a recursive one, remembers the
// prices it took in by what it is.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "indicator_types.hpp"
#include "indicators/ef.hpp"
#include "indicators/window_watch.hpp"
#include "numeric/lanes.hpp"
#include "json/json.hpp"
#include "types.hpp"

namespace orvik::indicators::kama {

inline constexpr double kFast = 0.6666666666666666;
inline constexpr double kSlow = 0.06451612903225806;
// kFast - kSlow in doubles, one unit in the last place below 56/93.
inline constexpr double kSpan = 0.6021505376344085;

// One smoothing step: c = fma(span, ratio, slow), sc = c * c, then the
// average fused once with 1 - sc and sc * x rounded first.
template <class T>
inline T smooth(const T& kama, const T& ratio, const T& x, const T& span, const T& slow) {
  using numeric::fma;
  const T c = fma(span, ratio, slow);
  const T sc = c * c;
  return fma(kama, numeric::splat<T>(1.0) - sc, sc * x);
}

struct State {
  double kama = 0.0;  // the last average
  double sum = 0.0;   // the carried path of the last bar
  window_watch::Watch watch;  // what the path took in since it was last taken afresh

  // Seeds over bars 0 .. p: writes the first average into kama_out[0] and,
  // when ef_out is not empty, the first ratio into ef_out[0]. The caller
  // guarantees 1 <= p, p + 1 values and a cell in kama_out.
  static State init_state(std::span<const double> series, std::uint64_t p, std::span<double> kama_out,
                          std::span<double> ef_out);

  ORVIK_JSON_RECORD(State, kama, sum, watch)
};

struct IndicatorState {
  std::vector<double> real;  // the last period + 1 inputs, oldest first
  std::uint64_t period = 0;
  std::pair<double, double> multipliers{kFast, kSlow};
  State state;

  static IndicatorState make(std::span<const double> series, std::uint64_t period,
                             std::pair<double, double> multipliers, const State& state);

  types::Result<indicator_types::Outputs> batch_indicator(const indicator_types::Inputs<1>& inputs,
                                                          indicator_types::OptionalOutputs flags = std::nullopt);

  // The step reads the bar p back and the change before it out of `real`.
  std::optional<std::string> validate() const;
  // A state saved without a watch: the window's own.
  void json_complete();

  ORVIK_JSON_RECORD(IndicatorState, real, period, multipliers, state)
};

constexpr std::size_t kInputs = 1;
constexpr std::size_t kOptions = 1;

types::Result<indicator_types::Calculation<IndicatorState>> indicator(
    const indicator_types::Inputs<1>& inputs, const std::array<double, 1>& options,
    indicator_types::OptionalOutputs flags = std::nullopt);

}  // namespace orvik::indicators::kama
