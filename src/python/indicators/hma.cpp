// Python submodule `hma`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/hma.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the HMA calculation as the submodule `hma`. Core supplies the entry points, and the
// descriptor adds the label, the bar-count rule and a text for the by-assets function.
ORVIK_BATCH_FORMS(hma)

namespace orvik::python::indicators::hma {

namespace core = ::orvik::indicators::hma;
using namespace binding;

ORVIK_PY_CORE(hma, 1, 1);

// No option check is given, so a bad period is left to the core. min_data reads one value, which
// is why min_data_reads is 1; it must cover the highest index read, or a short list would be read
// past its end.
const Descriptor kDescriptor = glue::descriptor<metadata::hma, Core>({
    .label = "HMA",
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_by_assets = docs::by_assets(metadata::hma, {
        .title = "HMA",
        .inputs = "Vector of asset inputs for HMA calculation",
        .options = "Vector of options for HMA calculation",
        .optional_outputs = "Optional list of booleans for additional outputs",
        .outputs = "HMA results for each asset",
        .states = docs::States::Objects,
        .layout = docs::Layout::None,
        .note = docs::Note::Short,
    }),
});

int register_hma_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::hma
