#include "indicators/min.hpp"

#include "fault.hpp"
#include "indicators/rolling_extreme_impl.hpp"

namespace orvik::indicators::min {

void Side::cycle(std::span<const double> real, std::uint64_t period, std::span<double> out, State& s,
                 std::size_t width) {
  switch (width) {
    case 1: return cycle_min<1>(real, period, period - 1, out, s);
    case 4: return cycle_min<4>(real, period, period - 1, out, s);
    case 8: return cycle_min<8>(real, period, period - 1, out, s);
  }
  ORVIK_ASSERT(false, "minimum scan width must be 1, 4 or 8");
}

}  // namespace orvik::indicators::min

namespace orvik::indicators::rolling_extreme {
template struct IndicatorState<min::Side>;
template types::Result<indicator_types::Calculation<IndicatorState<min::Side>>> indicator<min::Side>(
    const indicator_types::Inputs<1>&, const std::array<double, 1>&, indicator_types::OptionalOutputs);
}  // namespace orvik::indicators::rolling_extreme
