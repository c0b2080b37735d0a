// Python submodule `elderray`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/elderray.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the `elderray` calculation, which takes three input arrays and one period. The period is
// tested twice, first by period_check on the raw double and then by the core, and the two tests
// differ on NaN.
ORVIK_BATCH_FORMS(elderray)

namespace orvik::python::indicators::elderray {

namespace core = ::orvik::indicators::elderray;
using namespace binding;

ORVIK_PY_CORE(elderray, 3, 1);

// NaN passes here and is refused by the core.
const char* period_check(std::span<const double> options) {
  // Asks for the bad case, and a comparison with NaN is false, so NaN yields nullptr; 0.5 gives
  // the message and 1.0 passes.
  return options[0] < 1.0 ? "Invalid options: period >= 1" : nullptr;
}

const Descriptor kDescriptor = glue::labelled<metadata::elderray, Core>({
    .label = "ElderRay",
    .check_options = period_check,
    .min_data = glue::min_data_of_period<core::min_data>,
    .class_doc = "Elder-ray State wrapper for Python",
    .get_info_text = "Elder-ray State - internal state for Elder-ray",
});

int register_elderray_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::elderray
