// Python submodule `md`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/md.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(md)

namespace orvik::python::indicators::md {

namespace core = ::orvik::indicators::md;
using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(md, 1, 1)
  ORVIK_PY_CORE_BY_ASSETS(md)
  ORVIK_PY_CORE_BY_OPTIONS(md)
};

// The second wording: no option check here, the core refuses the period.
// min_data reads the first option and wraps p + 1; an empty list is refused.
const Descriptor kDescriptor = glue::descriptor<metadata::md, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_by_assets = docs::by_assets(metadata::md, {
        .title = "MD",
        .inputs = "Vector of asset inputs for MD calculation",
        .options = "Vector of options for MD calculation",
        .optional_outputs = "Optional list of booleans for additional outputs",
        .outputs = "Vector of MD results for each asset",
        .layout = docs::Layout::None,
    }),
});

int register_md_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::md
