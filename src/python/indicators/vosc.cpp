// Python submodule `vosc`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vosc.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(vosc)

namespace orvik::python::indicators::vosc {

using namespace binding;

ORVIK_PY_CORE(vosc, 1, 2);

// Reads the long period alone and answers its count plus one, exactly, past
// the largest count too; the short period and any further values are not read.
std::uint64_t min_data(std::span<const double> options) { return common::to_count(options[1]); }

const Descriptor kDescriptor = glue::descriptor<metadata::vosc, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 2,
    .min_data = min_data,
    .min_data_plus = 1,
    .doc_by_assets = docs::by_assets(metadata::vosc, {
        .title = "Volume Oscillator",
        .about = "Volume Oscillator",
        .inputs = "Vector of asset inputs, where each asset contains [real] arrays",
        .options = "Vector with 2 options [short_period, long_period]",
        .optional_outputs = "Optional list of booleans for selecting outputs",
        .outputs = "Vector of VOSC results for each asset",
        .layout = docs::Layout::Named,
        .arrays = "real",
        .example =
            "inputs = [[volume1], [volume2], [volume3], [volume4]]\n"
            "options = [12.0, 26.0]  # short=12, long=26\n"
            "\n"
            "# Calculate VOSC for all assets using SIMD\n"
            "outputs, states = ov.indicators.vosc.simd_by_assets(inputs, options, None)\n"
            "\n",
        .results_of = "VOSC",
    }),
});

int register_vosc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::vosc
