// Python submodule `instantaneoustrendline`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/instantaneoustrendline.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the `instantaneoustrendline` calculation, which works on one input array without options.
// Batches run over assets alone, since there are no option sets to spread over lanes.
ORVIK_ASSETS_FORM(instantaneoustrendline)

namespace orvik::python::indicators::instantaneoustrendline {

namespace core = ::orvik::indicators::instantaneoustrendline;
using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(instantaneoustrendline, 1, 0)
  ORVIK_PY_CORE_BY_ASSETS(instantaneoustrendline)
};

// Constant form: min_data asks the core and ignores the options, so it must not start indexing the
// span without a change of form.
const Descriptor kDescriptor = glue::descriptor<metadata::instantaneoustrendline, Core>({
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) { return core::min_data(); },
    .class_doc = "",
});

int register_instantaneoustrendline_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::instantaneoustrendline
