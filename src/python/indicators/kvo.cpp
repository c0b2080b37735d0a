// Python submodule `kvo`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/kvo.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(kvo)

namespace orvik::python::indicators::kvo {

using namespace binding;

ORVIK_PY_CORE(kvo, 4, 2);

// Reads the long period alone and answers its count plus one, exactly, past
// the largest count too; the short period and any further values are not read.
std::uint64_t min_data(std::span<const double> options) { return common::to_count(options[1]); }

const Descriptor kDescriptor = glue::descriptor<metadata::kvo, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 2,
    .min_data = min_data,
    .min_data_plus = 1,
    .doc_by_assets = docs::by_assets(metadata::kvo, {
        .title = "KVO",
        .inputs = "Vector of asset inputs for KVO calculation",
        .options = "Vector of options for KVO calculation",
        .optional_outputs = "Optional list of booleans for additional outputs",
        .outputs = "Vector of KVO results for each asset",
        .layout = docs::Layout::None,
    }),
});

int register_kvo_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::kvo
