// Python submodule `cybercycle`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/cybercycle.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(cybercycle)

namespace orvik::python::indicators::cybercycle {

namespace core = ::orvik::indicators::cybercycle;
using namespace binding;

ORVIK_PY_CORE(cybercycle, 1, 1);

// 7 whatever α: the warm-up does not depend on it.
std::uint64_t min_data(std::span<const double>) { return core::kMinData; }

const Descriptor kDescriptor = glue::descriptor<metadata::cybercycle, Core>({
    .min_data_form = MinDataForm::Constant,
    .min_data = min_data,
});

int register_cybercycle_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::cybercycle
