// Python submodule `mama`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/mama.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the `mama` calculation, with one input array and two options, in both batch forms.
ORVIK_BATCH_FORMS(mama)

namespace orvik::python::indicators::mama {

namespace core = ::orvik::indicators::mama;
using namespace binding;

ORVIK_PY_CORE(mama, 1, 2);

// The bars needed don't depend on the two options, so min_data leaves them unread and the form is
// Constant.
const Descriptor kDescriptor = glue::descriptor<metadata::mama, Core>({
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) { return core::min_data(); },
});

int register_mama_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::mama
