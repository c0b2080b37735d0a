// Python submodule `supertrend`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/supertrend.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(supertrend)

namespace orvik::python::indicators::supertrend {

using namespace binding;

ORVIK_PY_CORE(supertrend, 3, 2);

// No option value is checked in Python: the core refuses a period below 1 or
// NaN and a step at or below 0 or NaN. min_data reads the period alone and answers
// its count plus one, exactly, past the largest count too.
const Descriptor kDescriptor = glue::descriptor<metadata::supertrend, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 1,
});

int register_supertrend_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::supertrend
