// Python submodule `homodynediscriminator`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/homodynediscriminator.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the `homodynediscriminator` calculation, which has one input array and no options, so only
// the form over assets is declared.
ORVIK_ASSETS_FORM(homodynediscriminator)

namespace orvik::python::indicators::homodynediscriminator {

namespace core = ::orvik::indicators::homodynediscriminator;
using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(homodynediscriminator, 1, 0)
  ORVIK_PY_CORE_BY_ASSETS(homodynediscriminator)
};

// The bar count is a constant of the core, and the lambda leaves its span unread. An empty list is
// therefore fine here, and no min_data_reads is needed.
const Descriptor kDescriptor = glue::descriptor<metadata::homodynediscriminator, Core>({
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) { return core::min_data(); },
    .class_doc = "",
});

int register_homodynediscriminator_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::homodynediscriminator
