// Python submodule `ccfisher`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/ccfisher.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(ccfisher)

namespace orvik::python::indicators::ccfisher {

namespace core = ::orvik::indicators::ccfisher;
using namespace binding;

ORVIK_PY_CORE(ccfisher, 1, 1);

// A momentum measure, though built on the cycle filters.
// 56 whatever the options: the warm-up does not depend on α.
std::uint64_t min_data(std::span<const double>) { return core::min_data(); }

const Descriptor kDescriptor = glue::descriptor<metadata::ccfisher, Core>({
    .wording = Wording::B,
    .min_data_form = MinDataForm::Constant,
    .min_data = min_data,
});

int register_ccfisher_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ccfisher
