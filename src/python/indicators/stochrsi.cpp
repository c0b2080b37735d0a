// Python submodule `stochrsi`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "indicators/stochrsi.hpp"
#include "metadata.hpp"

// Binds the Stochastic RSI to Python, with both batch forms routed to the variants that take
// rolling extremes as rows. The two macros here come first because Core names those variants, and
// kDescriptor in turn takes Core as a template argument. The descriptor adds the minimum length
// and the help texts, and registration passes it on. An option value the core refuses is therefore
// found out during the call into the core, not by a check in this binding.
ORVIK_BATCH_FORMS(stochrsi)
ORVIK_EXTREME_ROWS_FORMS(stochrsi)

namespace orvik::python::indicators::stochrsi {

namespace core = ::orvik::indicators::stochrsi;
using namespace binding;

// Both batch forms take their extremes as rows, which costs a fraction of
// the lanes' own trackers (extreme_rows_forms.hpp).
struct Core {
  // One input array and one option, the period. The struct is written out, where a plain binding
  // uses ORVIK_PY_CORE, because the two lines below must name their functions: the suffix
  // extreme_rows has to match in both, or one batch form would leave the row method.
  ORVIK_PY_CORE_BODY(stochrsi, 1, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(stochrsi, indicator_by_assets_extreme_rows)
  ORVIK_PY_CORE_BY_OPTIONS_AS(stochrsi, indicator_by_options_extreme_rows)
};

// Periods are judged by the core alone, in every form.
const Descriptor kDescriptor = glue::oscillator<metadata::stochrsi, Core>({
    .label = "STOCHRSI",
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::calculate({
        .title = "STOCHRSI (Stochastic RSI)",
        .about = "The Stochastic RSI applies the stochastic oscillator formula to RSI values instead of prices.",
        .inputs = "List containing [real] array",
        .options = "List containing [period]",
        .optional_outputs = "Optional list of booleans for additional outputs [rsi]",
        .returns = "Tuple of (outputs, state) where outputs is [stochrsi] + selected optional outputs",
    }),
    .doc_by_assets = docs::by_assets(metadata::stochrsi, {
        .title = "Stochastic RSI",
        .simd_paragraph = false,
        .about =
            "This function processes multiple assets simultaneously for improved performance\n"
            "using SIMD (Single Instruction, Multiple Data) operations: the assets advance together\n"
            "in vector lanes, each with its own RSI, window of RSI values and rolling extremes.",
        .options = "Vector containing [period] for the Stochastic RSI calculation",
        .optional_outputs = "Optional list of booleans for additional outputs [rsi]",
        .outputs = "Stochastic RSI results for each asset ([stochrsi] + selected optional outputs)",
        .states = docs::States::Objects,
        .example =
            "rng = np.random.default_rng(0)\n"
            "assets = [[100.0 + np.cumsum(rng.normal(size=30))] for _ in range(4)]  # 30 prices each\n"
            "options = [14.0]\n"
            "outputs, states = ov.indicators.stochrsi.simd_by_assets(assets, options, None)\n",
        .note = docs::Note::Short,
    }),
    .doc_batch = docs::batch(metadata::stochrsi, "[stochrsi] + optional outputs [rsi]"),
});

// The descriptor is a constant at namespace scope, so it lives as long as the program and outlasts
// this call.
int register_stochrsi_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::stochrsi
