// Python submodule `pivotpoint`: one set of seven levels per call, and no
// multi-lane entries.
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/pivotpoint.hpp"

namespace orvik::python::indicators::pivotpoint {

namespace core = ::orvik::indicators::pivotpoint;
using namespace binding;

struct Core {
  using State = core::IndicatorState;
  static constexpr std::size_t kInputs = core::kInputs;
  static constexpr std::size_t kOptions = core::kOptions;
  static constexpr bool kLanes = false;
  static auto indicator(const auto&... a) { return core::indicator(a...); }
};

// The seven names are the order of the values inside the one output array.
const IndicatorInfo kInfo = {
    "pivotpoint", "Pivot Point", types::IndicatorType::Trend, {"high", "low", "close"}, {"period"},
    {"s3", "s2", "s1", "pp", "r1", "r2", "r3"}, {},
    {{"pivotpoint", "PIVOTPOINT", {"s3", "s2", "s1", "pp", "r1", "r2", "r3"}, nullptr, types::DisplayType::Overlay}},
};

const Descriptor kDescriptor =
    extremes_and_transforms::period_indicator<Core>({"pivotpoint", "PivotpointState", "PIVOTPOINT", &kInfo});

int register_pivotpoint_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::pivotpoint
