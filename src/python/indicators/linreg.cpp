// Python submodule `linreg`.
#include "indicators/linear_regression.hpp"
#include "indicators/linreg.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the `linreg` calculation by filling the regression family's shared descriptor shape with
// its own Core and table row.
ORVIK_BATCH_FORMS(linreg)

namespace orvik::python::indicators::linreg {

namespace core = ::orvik::indicators::linreg;
using namespace binding;

ORVIK_PY_CORE(linreg, 1, 1);

// One bar beyond the period, added without wrapping: a period of 14 asks for 15 bars.
const Descriptor kDescriptor = linear_regression::descriptor<metadata::linreg, Core, 1>();

int register_linreg_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::linreg
