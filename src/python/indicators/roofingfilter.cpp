// Python submodule `roofingfilter`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(roofingfilter)

namespace orvik::python::indicators::roofingfilter {

namespace core = ::orvik::indicators::roofingfilter;
using namespace binding;

ORVIK_PY_CORE(roofingfilter, 1, 2);

// The larger of the two periods, a NaN one ignored, plus 1, wrapping: a
// period counted at the largest count answers 0.
std::uint64_t min_data(std::span<const double> options) {
  return core::min_data(core::larger_count(options[0], options[1]));
}

const Descriptor kDescriptor = glue::descriptor<metadata::roofingfilter, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 2,
    .min_data = min_data,
});

int register_roofingfilter_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::roofingfilter
