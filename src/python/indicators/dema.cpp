// Python submodule `dema`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/dema.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(dema)

namespace orvik::python::indicators::dema {

namespace core = ::orvik::indicators::dema;
using namespace binding;

ORVIK_PY_CORE(dema, 1, 1);

const Descriptor kDescriptor = glue::oscillator<metadata::dema, Core>({
    .label = "DEMA",
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::calculate({
        .title = "DEMA (Double Exponential Moving Average)",
        .about =
            "DEMA smooths the series twice and combines the two averages as 2 * EMA1 - EMA2,\n"
            "which cancels much of the lag that a single exponential average carries.",
        .inputs = "[real]",
        .options = "[period]",
        .optional_outputs = "[ema]",
        .returns =
            "Tuple of (outputs, state): the dema line followed by the selected optional outputs,\n"
            "  and a DemaState for continuing calculations",
    }),
    .doc_by_assets = docs::by_assets(metadata::dema, {
        .title = "DEMA (Double Exponential Moving Average)",
        .about =
            "The Double Exponential Moving Average combines two exponential averages in cascade\n"
            "as 2 * EMA1 - EMA2, which reduces the lag of a single average.",
        .options = "Vector containing [period] for the DEMA calculation",
        .optional_outputs = "Optional list of booleans: flag 0 selects the ema line",
        .outputs = "for each asset the dema line, then the ema line when selected",
        .states = docs::States::Objects,
        .example =
            "assets = [\n"
            "    [np.arange(1.0, 21.0)],\n"
            "    [np.arange(21.0, 41.0)],\n"
            "]\n"
            "options = [5]  # 5-period DEMA\n"
            "outputs, states = ov.indicators.dema.simd_by_assets(assets, options, [True])\n",
        .note = docs::Note::Short,
    }),
    .doc_batch = docs::batch(metadata::dema, "[dema] + optional outputs [ema]"),
});

int register_dema_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::dema
