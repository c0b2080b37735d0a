// Python submodule `pivotpoint`: one set of seven levels per call, and no
// multi-lane entries.
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/pivotpoint.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::pivotpoint {

namespace core = ::orvik::indicators::pivotpoint;
using namespace binding;

struct Core {
  using State = core::IndicatorState;
  static constexpr std::size_t kInputs = core::kInputs;
  static constexpr std::size_t kOptions = core::kOptions;
  static auto indicator(const auto&... a) { return core::indicator(a...); }
};

// Its row's seven outputs name, in order, the values inside the one output array.
const LineRule kLines = {1, {}};

const Descriptor kDescriptor = [] {
  Descriptor d = extremes_and_transforms::period_indicator<metadata::pivotpoint, Core>("PIVOTPOINT");
  d.lines = &kLines;
  d.lines_doc = "one array of seven values, the levels [s3, s2, s1, pp, r1, r2, r3] of the newest period bars";
  return d;
}();

int register_pivotpoint_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::pivotpoint
