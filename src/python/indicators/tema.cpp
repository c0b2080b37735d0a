// Python submodule `tema`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/tema.hpp"
#include "metadata.hpp"

// Binds the triple exponential moving average to Python and reconciles two orders of optional
// flags. Single-series calls select dema with flag 0 and ema with flag 1, while the batch forms
// select ema with flag 0 and dema with flag 1. kLaneLines records the batch order, and kDescriptor
// carries its address along with Core, the checks and the help texts to register_module.
ORVIK_BATCH_FORMS(tema)

namespace orvik::python::indicators::tema {

namespace core = ::orvik::indicators::tema;
using namespace binding;

ORVIK_PY_CORE(tema, 1, 1);

// The batch forms read their flags the other way round (flag 0 ema, flag 1
// dema); the lines keep the order tema, dema, ema in every form.
const LineRule kLaneLines = {1, {1, 0}};

// The two optional_outputs texts differ on purpose, as the flag orders do. In a batch call [True,
// False] gives tema and ema, [False, True] gives tema and dema, and both flags give tema, dema,
// ema. lane_lines keeps a pointer, so the rule must stay a namespace constant and not become a
// local. On a steady rise the formula cancels the lag: at price 20 with a lag of 2 per average,
// the averages are 18, 16 and 14, and 54 - 48 + 14 = 20.
const Descriptor kDescriptor = glue::labelled<metadata::tema, Core>({
    .label = "TEMA",
    .check_options = period_below_one,
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::returning(metadata::tema, {
        .inputs = "Array of input arrays (for TEMA: just one array of real values)",
        .options = "Array of options (for TEMA: just the period)",
        .optional_outputs = "Optional array of booleans selecting [dema, ema]",
        .outputs = "List of arrays (tema, then dema and ema when selected)",
        .example =
            "    >>> inputs = [np.array([1.0, 2.0, 3.0, 4.0, 5.0])]  # TEMA takes 1 input array\n"
            "    >>> options = [2.0]  # period = 2 (3 needs 7 values)\n"
            "    >>> outputs, state = indicator(inputs, options, None)\n"
            "    >>> print(outputs[0])\n",
    }),
    .doc_by_assets = docs::by_assets(metadata::tema, {
        .title = "Triple Exponential Moving Average",
        .about =
            "The Triple Exponential Moving Average combines three exponential averages in cascade\n"
            "as 3 * EMA1 - 3 * EMA2 + EMA3, which removes most of the lag of a single average.",
        .options = "Vector containing [period] for the TEMA calculation",
        .optional_outputs = "Optional list of booleans: flag 0 selects ema, flag 1 selects dema",
        .outputs = "for each asset the tema line, then the selected dema and ema lines",
        .states = docs::States::Objects,
        .example =
            "assets = [\n"
            "    [np.arange(1.0, 21.0)],\n"
            "    [np.arange(21.0, 41.0)],\n"
            "]\n"
            "options = [5]  # 5-period TEMA\n"
            "outputs, states = ov.indicators.tema.simd_by_assets(assets, options, None)\n"
            "# outputs[0]: [tema] of asset 1\n"
            "# outputs[1]: [tema] of asset 2\n"
            "# states[0]: TemaState of asset 1\n"
            "# states[1]: TemaState of asset 2\n",
        .note = docs::Note::Short,
    }),
    .method_docs = true,
    .doc_batch = docs::batch(metadata::tema, "(for TEMA: tema, then dema and ema when selected)",
        "(for TEMA: just one array of real values)"),
    .lane_lines = &kLaneLines,
});

// Both the single-series and the batch line order travel in this one descriptor.
int register_tema_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::tema
