// Python submodule `atr`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/atr.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Publishes ATR to Python over three price arrays and one option, the period. The descriptor
// gathers the core's entry points, the option check, the bar count and the docstrings, and
// register_atr_module passes it to register_module when the parent package is built.
ORVIK_BATCH_FORMS(atr)

namespace orvik::python::indicators::atr {

namespace core = ::orvik::indicators::atr;
using namespace binding;

// The counts are three inputs (high, low, close) and one option; the docstrings below describe the
// same shape, so both must change together.
ORVIK_PY_CORE(atr, 3, 1);

// The bar count comes in two parts: identity leaves the period as it is and min_data_plus adds the
// one bar. Period 14 gives 14 + 1 = 15, so the 16 bars of the docstring's example yield two
// values, for bars 15 and 16.
const Descriptor kDescriptor = glue::labelled<metadata::atr, Core>({
    .label = "ATR",
    .check_options = period_below_one,
    // p + 1 exactly: a period counted at the largest count answers 2^64.
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 1,
    .doc_indicator = docs::returning(metadata::atr, {
        .inputs = "Array of input arrays (for ATR: [high, low, close] arrays)",
        .options = "Array of options (for ATR: just the period)",
        .optional_outputs = "Optional array of booleans for additional outputs ([True] adds tr; None for atr alone)",
        .outputs = "List of arrays (ATR has 1-2 outputs: [atr] or [atr, tr])",
        .example =
            "    >>> high = np.array([10.5, 11.0, 11.2, 10.9, 11.4, 11.6, 11.3, 11.8, 12.0, 11.7,\n"
            "    ...                  12.1, 12.4, 12.2, 12.6, 12.9, 12.7])\n"
            "    >>> low = high - 0.7\n"
            "    >>> close = high - 0.3\n"
            "    >>> inputs = [high, low, close]  # ATR takes 3 input arrays\n"
            "    >>> options = [14.0]  # period = 14: min_data([14.0]) is 15 bars\n"
            "    >>> outputs, state = indicator(inputs, options, None)\n"
            "    >>> print(outputs[0])  # one value for each bar from the 15th\n",
    }),
    .doc_by_assets = docs::by_assets(metadata::atr, {
        .title = "ATR",
        .inputs = "Vector of asset inputs for ATR calculation",
        .options = "Vector of options for ATR calculation",
        .optional_outputs = "Optional list of booleans for additional outputs",
        .outputs = "Vector of ATR results for each asset",
        .layout = docs::Layout::None,
    }),
    .method_docs = true,
    .doc_batch = docs::batch(metadata::atr, "(for ATR: [atr] or [atr, tr] if optional outputs enabled)",
        "(for ATR: [high, low, close] arrays)"),
});

// Returns register_module's result unchanged, so a failure there reaches the caller.
int register_atr_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::atr
