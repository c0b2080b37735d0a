// Python submodule `rocr`.
#include "binding/docs.hpp"
#include "indicators/rocr.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

// The batch forms take each lane's one-series fill, faster on short series
// than the lane engine's frames (indicator_by_assets, indicator_by_options).
ORVIK_ASSETS_FORM_AS(rocr, indicator_by_assets_one_series)
ORVIK_OPTIONS_FORM_AS(rocr, indicator_by_options_one_series)

namespace orvik::python::indicators::rocr {

namespace core = ::orvik::indicators::rocr;
using namespace binding;

// Gathers the one-series entry and the two one-series batch entries in Core, then publishes them
// through the window difference descriptor shape. The by-assets docstring is built in between and
// handed to second_wording together with the label.
struct Core {
  // One input series and one option, the period.
  ORVIK_PY_CORE_BODY(rocr, 1, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(rocr, indicator_by_assets_one_series)
  ORVIK_PY_CORE_BY_OPTIONS_AS(rocr, indicator_by_options_one_series)
};

// The example's numbers hang together: 20 values less a period of 5 leave 15 ratios, and the first
// is 105.26 / 100, about 1.053, above 1 because the series rises.
const char* const kDocByAssets = docs::by_assets(metadata::rocr, {
    .title = "ROCR (Rate of Change Ratio)",
    .about =
        "The Rate of Change Ratio (ROCR) divides each value by the value `period` bars earlier:\n"
        "ROCR = real[t] / real[t - period]. A ratio above 1 means the price has risen over the\n"
        "period, below 1 that it has fallen.",
    .options = "Vector containing [period] for the ROCR calculation",
    .optional_outputs = "Optional list of booleans for additional outputs (none available for ROCR)",
    .outputs = "Vector of ROCR results for each asset (each asset returns one ROCR line)",
    .example =
        "assets = [[np.linspace(100.0, 120.0, 20)] for _ in range(4)]\n"
        "options = [5]  # 5-period ROCR\n"
        "outputs, states = ov.indicators.rocr.simd_by_assets(assets, options)\n"
        "# outputs[i][0] holds 15 ratios of asset i; states[i] continues it\n",
});

// The core alias is needed for min_data, since an unqualified indicators::rocr here would find
// this Python namespace.
const Descriptor kDescriptor =
    window_difference::second_wording<metadata::rocr, Core, core::min_data>("ROCR", kDocByAssets);

int register_rocr_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::rocr
