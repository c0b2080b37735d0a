#include "indicators/ao.hpp"
#include "indicators/simd_indicators/batch.hpp"

#include "indicators/simd_indicators/frames.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ao {

namespace core = indicators::ao;

// Lanes would share nothing: each asset's one-series calculation, two assets
// side by side (core::indicator_pair). Every asset is checked first, in the
// caller's order, as each one's own call would be.
template <std::size_t N>
types::Result<indicator_types::BatchCalculation<core::IndicatorState>> indicator_by_assets(
    const std::array<indicator_types::Inputs<core::kInputs>, N>& inputs, const std::array<double, core::kOptions>&,
    indicator_types::OptionalOutputs flags) {
  if (auto ok = frames::each_valid(inputs, core::min_data()); !ok) return types::fail(ok.error());
  indicator_types::BatchCalculation<core::IndicatorState> result;
  result.outputs.reserve(N);
  result.states.reserve(N);
  for (std::size_t i = 0; i < N; i += 2)
    for (auto& c : core::indicator_pair(inputs[i], inputs[i + 1], flags)) {
      result.outputs.push_back(std::move(c.outputs));
      result.states.push_back(std::move(c.state));
    }
  return result;
}

ORVIK_INSTANTIATE_BY_ASSETS(core)

}  // namespace orvik::indicators::simd_indicators::by_asset::ao
