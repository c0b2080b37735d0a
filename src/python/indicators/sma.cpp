// Python submodule `sma`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/sma.hpp"
#include "metadata.hpp"

// Binds the simple moving average to Python and holds no arithmetic of its own. The macros supply
// the batch forms and the Core type, kDescriptor joins Core with the metadata row, the option
// check and the help texts, and register_sma_module passes that constant to the shared
// register_module. The minimum length is asked of the core namespace.
ORVIK_BATCH_FORMS(sma)

namespace orvik::python::indicators::sma {

namespace core = ::orvik::indicators::sma;
using namespace binding;

// One input array and one option, the period, in that order.
ORVIK_PY_CORE(sma, 1, 1);

// Designated initialisers must follow the order in which the members are declared, so a new field
// goes in its place and not simply at the end. docs::batch takes the text on outputs first and the
// text on inputs second. With period 3 the example's five values give the means 2, 3 and 4.
const Descriptor kDescriptor = glue::labelled<metadata::sma, Core>({
    .label = "SMA",
    .check_options = period_below_one,
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::returning(metadata::sma, {
        .inputs = "Array of input arrays (for SMA: just one array of real values)",
        .options = "Array of options (for SMA: just the period)",
        .optional_outputs = "Optional array of booleans for selecting outputs",
        .outputs = "List of arrays (SMA has 1 output array)",
        .example =
            "    >>> inputs = [np.array([1.0, 2.0, 3.0, 4.0, 5.0])]  # SMA takes 1 input array\n"
            "    >>> options = [3.0]  # period = 3\n"
            "    >>> outputs, state = indicator(inputs, options, None)\n"
            "    >>> print(outputs[0])\n",
    }),
    .doc_by_assets = docs::by_assets(metadata::sma, {
        .title = "SMA (Simple Moving Average)",
        .about =
            "The Simple Moving Average is the arithmetic mean of a given set of values over a\n"
            "specified number of periods. It is one of the most basic and widely used technical indicators.",
        .options = "Vector containing [period] for the SMA calculation",
        .optional_outputs = "Optional list of booleans for additional outputs (none available for SMA)",
        .outputs = "SMA results for each asset (one SMA line per asset)",
        .states = docs::States::Objects,
        .example =
            "assets = [\n"
            "    [np.arange(1.0, 11.0)],\n"
            "    [np.arange(11.0, 21.0)],\n"
            "    [np.arange(21.0, 31.0)],\n"
            "    [np.arange(31.0, 41.0)],\n"
            "]\n"
            "options = [3]  # 3-period SMA\n"
            "outputs, states = ov.indicators.sma.simd_by_assets(assets, options, None)\n"
            "# outputs[i] and states[i] belong to asset i + 1\n",
        .note = docs::Note::Short,
    }),
    .method_docs = true,
    .doc_batch = docs::batch(metadata::sma, "(for SMA: just one array)", "(for SMA: just one array of real values)"),
});

// Returns what register_module answers, so the caller sees the outcome unchanged.
int register_sma_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::sma
