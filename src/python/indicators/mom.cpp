// Python submodule `mom`.
#include "indicators/mom.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

// Publishes a one-series, one-period indicator through the descriptor shape shared by the window
// difference submodules, with both batch forms and the core's own min_data.
ORVIK_BATCH_FORMS(mom)

namespace orvik::python::indicators::mom {

namespace core = ::orvik::indicators::mom;
using namespace binding;

ORVIK_PY_CORE(mom, 1, 1);

// The nullptr stands where a by-assets docstring would go.
const Descriptor kDescriptor =
    window_difference::second_wording<metadata::mom, Core, core::min_data>("MOM", nullptr);

int register_mom_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::mom
