// Python submodule `natr`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(natr)

namespace orvik::python::indicators::natr {

namespace core = ::orvik::indicators::natr;
using namespace binding;

ORVIK_PY_CORE(natr, 3, 1);

// No option check in Python: a period below 1 comes back from the core as
// InvalidOptions.
const Descriptor kDescriptor = glue::descriptor<metadata::natr, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    // p + 1 exactly: a period counted at the largest count answers 2^64.
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 1,
    .by_assets_flags_required = true,
});

int register_natr_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::natr
