// Python submodule `wilders`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wilders.hpp"
#include "metadata.hpp"

// Binds the wilders core, with one input series and one period, to Python along with both batch
// forms. The minimum length comes from the core's own rule, and registration passes the finished
// descriptor to the parent module.
ORVIK_BATCH_FORMS(wilders)

namespace orvik::python::indicators::wilders {

namespace core = ::orvik::indicators::wilders;
using namespace binding;

ORVIK_PY_CORE(wilders, 1, 1);

// core::min_data is applied to the period and min_data_plus is left unset, so a change to the
// core's rule reaches Python without an edit here. min_data_reads is 1 because the period is the
// single option the rule needs. The docstring example gives each asset 20 bars for period 14.
const Descriptor kDescriptor = glue::descriptor<metadata::wilders, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_by_assets = docs::by_assets(metadata::wilders, {
        .title = "Wilders Moving Average",
        .about = "Wilder's Smoothing.",
        .options = "Vector containing [period] for the calculation",
        .optional_outputs = "Optional list of booleans (no optional outputs)",
        .outputs = "one wilders line per asset",
        .states = docs::States::Objects,
        .example =
            "assets = [\n"
            "    [np.arange(1.0, 21.0)],\n"
            "    [np.arange(21.0, 41.0)],\n"
            "]\n"
            "options = [14]\n"
            "outputs, states = ov.indicators.wilders.simd_by_assets(assets, options, None)\n"
            "# outputs[0]: [wilders] of asset 1\n"
            "# outputs[1]: [wilders] of asset 2\n"
            "# states[0]: WildersState of asset 1\n"
            "# states[1]: WildersState of asset 2\n",
        .note = docs::Note::Short,
    }),
});

int register_wilders_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::wilders
