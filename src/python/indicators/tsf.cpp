// Python submodule `tsf`.
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tsf.hpp"
#include "metadata.hpp"

// Binds the tsf indicator to Python with a descriptor built entirely by the shared
// linear_regression helper.
ORVIK_BATCH_FORMS(tsf)

namespace orvik::python::indicators::tsf {

namespace core = ::orvik::indicators::tsf;
using namespace binding;

// One input array and one option.
ORVIK_PY_CORE(tsf, 1, 1);

const Descriptor kDescriptor = linear_regression::descriptor<metadata::tsf, Core, 1>();

int register_tsf_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::tsf
