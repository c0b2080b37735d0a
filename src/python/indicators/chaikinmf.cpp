// Python submodule `chaikinmf`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(chaikinmf)

namespace orvik::python::indicators::chaikinmf {

namespace core = ::orvik::indicators::chaikinmf;
using namespace binding;

ORVIK_PY_CORE(chaikinmf, 4, 1);

const Descriptor kDescriptor = glue::oscillator<metadata::chaikinmf, Core>({
    .label = "ChaikinMF",
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::calculate({
        .title = "ChaikinMF (Chaikin Money Flow)",
        .about =
            "The Chaikin Money Flow (CMF) is a volume-weighted average of accumulation\n"
            "and distribution over a specified period.",
        .inputs = "List of numpy arrays [high, low, close, volume]",
        .options = "List containing [period]",
        .optional_outputs = "Not used (ChaikinMF has no optional outputs)",
        .returns = "Tuple of (outputs, state) where outputs is [cmf]",
    }),
    .doc_by_assets = docs::by_assets(metadata::chaikinmf, {
        .title = "ChaikinMF (Chaikin Money Flow)",
        .options = "Vector containing [period] for the ChaikinMF calculation",
        .optional_outputs = "Not used (ChaikinMF has no optional outputs)",
        .outputs = "Vector of ChaikinMF results for each asset",
        .layout = docs::Layout::None,
        .note = docs::Note::LanesOnly,
    }),
    .doc_batch = docs::batch(metadata::chaikinmf, "(for ChaikinMF: [cmf])"),
});

int register_chaikinmf_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::chaikinmf
