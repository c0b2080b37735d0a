// Python submodule `trix`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trix.hpp"
#include "metadata.hpp"

// Binds TRIX, the percent change of a triple-smoothed average, to Python. Core leads to the engine
// for single and batch calls, while kDescriptor brings the minimum length, the message for a wrong
// number of options and the help texts. The oscillator helper combines them with the metadata row,
// and registration hands over the finished constant.
ORVIK_BATCH_FORMS(trix)

namespace orvik::python::indicators::trix {

namespace core = ::orvik::indicators::trix;
using namespace binding;

// One input array and one option, the period.
ORVIK_PY_CORE(trix, 1, 1);

// The count message names the single option, so it has to change together with the option count
// given to ORVIK_PY_CORE. The optional flags run tema, dema, ema in each of the help texts, and
// the main line precedes whatever they select. If the smoothed average moves from 200 to 202, the
// percent change is 100 * 2 / 200 = 1.
const Descriptor kDescriptor = glue::oscillator<metadata::trix, Core>({
    .label = "TRIX",
    .min_data_count_message = "TRIX requires exactly 1 option: period",
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::calculate({
        .title = "TRIX (Triple Exponential Oscillator)",
        .about =
            "TRIX is a momentum oscillator that shows the percent rate of change of a triple\n"
            "exponentially smoothed moving average.",
        .inputs = "List of numpy arrays [real]",
        .options = "List containing [period]",
        .optional_outputs = "Optional list of booleans for [tema, dema, ema]",
        .returns = "Tuple of (outputs, state) where outputs is [trix_line] + optional outputs",
    }),
    .doc_by_assets = docs::by_assets(metadata::trix, {
        .title = "Triple Exponential Oscillator",
        .about =
            "TRIX is a momentum oscillator that shows the percent rate of change of a triple\n"
            "exponentially smoothed moving average.",
        .options = "Vector containing [period] for the TRIX calculation",
        .optional_outputs = "Optional list of booleans for [tema, dema, ema]",
        .outputs = "for each asset [trix_line] + optional outputs",
        .states = docs::States::PerAsset,
        .example =
            "inputs = [\n"
            "    [np.arange(1.0, 101.0)],\n"
            "    [np.arange(101.0, 201.0)],\n"
            "    [np.arange(201.0, 301.0)],\n"
            "    [np.arange(301.0, 401.0)],\n"
            "]\n"
            "outputs, states = ov.indicators.trix.simd_by_assets(inputs, [14.0], None)\n",
        .note = docs::Note::Short,
    }),
    .get_info_text = "TRIX State - internal state for Triple Exponential Oscillator",
    .doc_batch = docs::batch(metadata::trix, "[trix] + optional outputs [tema, dema, ema]"),
});

// Needs nothing but the parent module, as the rest was settled when kDescriptor was initialised.
int register_trix_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::trix
