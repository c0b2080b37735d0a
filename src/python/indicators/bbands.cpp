// Python submodule `bbands`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Publishes BBANDS over one array of values and two options, period and std_dev. The descriptor
// joins the core's entry points with a check of both options, a bar count taken from the period,
// and the docstrings; register_bbands_module hands it to register_module.
ORVIK_BATCH_FORMS(bbands)

namespace orvik::python::indicators::bbands {

namespace core = ::orvik::indicators::bbands;
using namespace binding;

// One input array and two options; invalid_options relies on that second count when it reads
// options[1].
ORVIK_PY_CORE(bbands, 1, 2);

// NaN passes both tests here; the core refuses a NaN in either option.
const char* invalid_options(std::span<const double> options) {
  // The conditional binds more loosely than ||, so either failing test selects the message and
  // nullptr means accepted. [5, 2] and [1, 0.1] pass; [0.5, 2] fails on the period and [5, 0] on
  // std_dev. The span's length is not looked at, so two values must be present.
  return options[0] < 1.0 || options[1] <= 0.0 ? "Invalid options: period >= 1, std_dev > 0" : nullptr;
}

// Period 5 needs 5 + 1 = 6 bars, which is just what the docstring's example supplies, so each band
// there holds one value.
const Descriptor kDescriptor = glue::labelled<metadata::bbands, Core>({
    .label = "BBANDS",
    .check_options = invalid_options,
    // p + 1 exactly: a period counted at the largest count answers 2^64.
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 1,
    .doc_indicator = docs::returning(metadata::bbands, {
        .inputs = "Array of input arrays (for BBANDS: just one array of real values)",
        .options = "Array of options (for BBANDS: [period, std_dev])",
        .optional_outputs = "Optional array of booleans for selecting outputs (None for all outputs)",
        .outputs = "List of arrays (BBANDS has 3 output arrays: lower, middle and upper band)",
        .example =
            "    >>> inputs = [np.array([1.0, 2.0, 3.0, 4.0, 5.0, 6.0])]  # BBANDS takes 1 input array\n"
            "    >>> options = [5.0, 2.0]  # period = 5, std_dev = 2\n"
            "    >>> outputs, state = indicator(inputs, options, None)\n"
            "    >>> lower, middle, upper = outputs\n",
    }),
    .doc_by_assets = docs::by_assets(metadata::bbands, {
        .title = "BBANDS",
        .simd_paragraph = false,
        .options = "Vector with 2 options [period, std_dev]",
        .optional_outputs = "Optional list of booleans for selecting outputs",
        .outputs = "Vector of BBANDS results (lower, middle, upper) for each asset",
        .layout = docs::Layout::None,
    }),
    .class_doc = "Bollinger Bands State wrapper for Python",
    .get_info_text = "Bollinger Bands State - internal state for Bollinger Bands",
    .method_docs = true,
    .doc_batch = docs::batch(metadata::bbands, "(for BBANDS: lower, middle and upper band)",
        "(for BBANDS: just one array of real values)"),
});

// Passes on register_module's result, failure included.
int register_bbands_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::bbands
