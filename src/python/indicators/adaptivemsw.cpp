// Python submodule `adaptivemsw`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/adaptivemsw.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// As for ad, a by-assets form alone, since there are no option sets to run side by side.
ORVIK_ASSETS_FORM(adaptivemsw)

namespace orvik::python::indicators::adaptivemsw {

namespace core = ::orvik::indicators::adaptivemsw;
using namespace binding;

struct Core {
  // One input series and no option values.
  ORVIK_PY_CORE_BODY(adaptivemsw, 1, 0)
  ORVIK_PY_CORE_BY_ASSETS(adaptivemsw)
};

// The minimum does not depend on options, so the span is ignored. Members not named here, the doc
// texts among them, keep their defaults.
const Descriptor kDescriptor = glue::descriptor<metadata::adaptivemsw, Core>({
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) { return core::min_data(); },
});

int register_adaptivemsw_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::adaptivemsw
