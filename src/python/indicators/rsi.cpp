// Python submodule `rsi`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds a one-series, one-period indicator whose options are also checked on the Python side. The
// macros supply the batch forms and Core, and glue::labelled joins them with the metadata row, the
// option check, the core's min_data and the docstrings. Registration then hands the descriptor to
// register_module.
ORVIK_BATCH_FORMS(rsi)

namespace orvik::python::indicators::rsi {

namespace core = ::orvik::indicators::rsi;
using namespace binding;

// One input series and one option, the period. This line provides the Core named in kDescriptor.
ORVIK_PY_CORE(rsi, 1, 1);

// check_options receives period_below_one, so this submodule has a period check of its own in the
// binding, where mfi leaves a bad period to the core. The fields must keep the order of their
// declaration, as designated initializers demand, and a field left out takes its default.
// docs::batch gets two texts here, one worded for arrays in general and one naming the real
// values, so keep their order when editing.
const Descriptor kDescriptor = glue::labelled<metadata::rsi, Core>({
    .label = "RSI",
    .check_options = period_below_one,
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::returning(metadata::rsi, {
        .inputs = "Array of input arrays (for RSI: just one array of real values)",
        .options = "Array of options (for RSI: just the period)",
        .optional_outputs = "Optional array of booleans for selecting outputs (RSI has none)",
        .outputs = "List of arrays (RSI has 1 output array)",
        .example =
            "    >>> prices = np.array([44.34, 44.09, 44.15, 43.61, 44.33, 44.83, 45.10, 45.42, 45.84, 46.08,\n"
            "    ...                    45.89, 46.03, 45.61, 46.28, 46.28, 46.00, 46.03, 46.41, 46.22, 45.64])\n"
            "    >>> options = [14.0]  # period = 14\n"
            "    >>> outputs, state = indicator([prices], options, None)\n"
            "    >>> print(outputs[0])  # one value for each bar after the first 15\n",
    }),
    .doc_by_assets = docs::by_assets(metadata::rsi, {
        .title = "RSI (Relative Strength Index)",
        .options = "Vector containing [period] for the RSI calculation",
        .optional_outputs = "Optional list of booleans for additional outputs (none available for RSI)",
        .outputs = "RSI results for each asset (one RSI line per asset)",
        .states = docs::States::Objects,
        .example =
            "rng = np.random.default_rng(0)\n"
            "assets = [[100.0 + np.cumsum(rng.normal(size=30))] for _ in range(4)]\n"
            "options = [14.0]  # 14-period RSI\n"
            "outputs, states = ov.indicators.rsi.simd_by_assets(assets, options, None)\n"
            "# outputs[i] and states[i] belong to asset i + 1\n",
        .note = docs::Note::Short,
    }),
    .method_docs = true,
    .doc_batch = docs::batch(metadata::rsi, "(for RSI: just one array)", "(for RSI: just one array of real values)"),
});

// kDescriptor lives at namespace scope, so it stays valid after this call returns.
int register_rsi_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::rsi
