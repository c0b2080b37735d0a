// Python submodule `hilberttransform`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/hilberttransform.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(hilberttransform)

namespace orvik::python::indicators::hilberttransform {

namespace core = ::orvik::indicators::hilberttransform;
using namespace binding;

ORVIK_PY_CORE(hilberttransform, 1, 2);

// The count of the larger period, a NaN one ignored; the 8 bars past it are
// added exactly (min_data_plus), so a period near the largest count answers
// past it instead of wrapping.
std::uint64_t min_data(std::span<const double> options) { return core::larger_count(options[0], options[1]); }

const Descriptor kDescriptor = glue::descriptor<metadata::hilberttransform, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 2,
    .min_data = min_data,
    .min_data_plus = 8,
});

int register_hilberttransform_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::hilberttransform
