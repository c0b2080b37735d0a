// Python submodule `fosc`.
#include "indicators/fosc.hpp"
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the `fosc` calculation through the descriptor shape of the regression family, leaving the
// check of the period to the core.
ORVIK_BATCH_FORMS(fosc)

namespace orvik::python::indicators::fosc {

namespace core = ::orvik::indicators::fosc;
using namespace binding;

ORVIK_PY_CORE(fosc, 1, 1);

// Two bars beyond the period: 14 asks for 14 + 2 = 16, where linreg asks for 15.
const Descriptor kDescriptor = linear_regression::descriptor<metadata::fosc, Core, 2>();

int register_fosc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::fosc
