// Python submodule `roc`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/roc.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// The batch forms take each lane's one-series fill, faster on short series
// than the lane engine's frames (indicator_by_assets, indicator_by_options).
ORVIK_ASSETS_FORM_AS(roc, indicator_by_assets_one_series)
ORVIK_OPTIONS_FORM_AS(roc, indicator_by_options_one_series)

namespace orvik::python::indicators::roc {

namespace core = ::orvik::indicators::roc;
using namespace binding;

// Ties the one-series calculation and two batch entries, both of the one-series kind, into Core
// for an oscillator descriptor. The descriptor adds the label, the minimum-data rule and the
// docstrings, and registration passes it to register_module. The batch function names here repeat
// those in the form macros above the namespace, so each pair has to be changed together.
struct Core {
  // One input series and one option, the period.
  ORVIK_PY_CORE_BODY(roc, 1, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(roc, indicator_by_assets_one_series)
  ORVIK_PY_CORE_BY_OPTIONS_AS(roc, indicator_by_options_one_series)
};

// min_data applies the core's function to the period with no separate addend. In the by-assets
// example, 20 values less a period of 5 leave 15. The series climbs from 100 to 120 in 19 equal
// steps, so the first result is (105.26 - 100) / 100, about 0.053, and the matching mom is about
// 5.26. The [True] there switches on mom, which is why each asset shows two arrays.
const Descriptor kDescriptor = glue::oscillator<metadata::roc, Core>({
    .label = "ROC",
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::calculate({
        .title = "ROC (Rate of Change)",
        .about =
            "The Rate of Change (ROC) is a momentum indicator that measures the percentage\n"
            "change in price from one period to the next.",
        .inputs = "List of numpy arrays [real]",
        .options = "List containing [period]",
        .optional_outputs = "Optional list of booleans for additional outputs [mom]",
        .returns = "Tuple of (outputs, state) where outputs is [roc_line] + optional outputs",
    }),
    .doc_by_assets = docs::by_assets(metadata::roc, {
        .title = "ROC (Rate of Change)",
        .about =
            "The Rate of Change (ROC) measures how far each value has moved from the value\n"
            "`period` bars earlier, relative to that earlier value:\n"
            "ROC = (real[t] - real[t - period]) / real[t - period], a fraction rather than a percentage.",
        .options = "Vector containing [period] for the ROC calculation",
        .optional_outputs = "Optional list of booleans for additional outputs [mom]",
        .outputs = "Vector of ROC results for each asset (each asset returns one ROC line + optional mom)",
        .example =
            "assets = [[np.linspace(100.0, 120.0, 20)] for _ in range(4)]\n"
            "options = [5]  # 5-period ROC\n"
            "outputs, states = ov.indicators.roc.simd_by_assets(assets, options, [True])\n"
            "# outputs[i] holds [roc, mom] of asset i, 15 values each; states[i] continues it\n",
    }),
    .doc_batch = docs::batch(metadata::roc, "[roc] + optional outputs [mom]"),
});

// No reference to parent is taken or released here; it is simply passed on.
int register_roc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::roc
