// Python submodule `trima`.
#include "binding/docs.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trima.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

// Binds the triangular moving average to Python, taking the descriptor's shape from the shared
// window_difference helper and supplying just the label, the core's minimum length and the help
// text for assets.
ORVIK_BATCH_FORMS(trima)

namespace orvik::python::indicators::trima {

namespace core = ::orvik::indicators::trima;
using namespace binding;

ORVIK_PY_CORE(trima, 1, 1);

// Stands above kDescriptor because objects at namespace scope are initialised in the order of
// their definitions, and the descriptor reads this pointer. For period 5 triangular weights are 1,
// 2, 3, 2, 1, so the values 1 to 5 give 27 / 9 = 3.
const char* const kDocByAssets = docs::by_assets(metadata::trima, {
    .title = "Triangular Moving Average",
    .about =
        "The Triangular Moving Average is a double-smoothed moving average that gives\n"
        "more weight to middle values in the window.",
    .options = "Vector with 1 option [period]",
    .optional_outputs = "Optional list of booleans for selecting outputs",
    .outputs = "Vector of TRIMA results for each asset",
    .layout = docs::Layout::Suffixed,
    .example =
        "# Data for 4 assets, 20 periods each (SIMD requires 2, 4, 8, or 16 assets)\n"
        "real1 = np.arange(1.0, 21.0)\n"
        "real2 = np.arange(11.0, 31.0)\n"
        "real3 = np.arange(21.0, 41.0)\n"
        "real4 = np.arange(31.0, 51.0)\n"
        "\n"
        "# Prepare inputs for SIMD processing (must be exactly 2, 4, 8, or 16 assets)\n"
        "inputs = [[real1], [real2], [real3], [real4]]\n"
        "\n"
        "# Calculate TRIMA for all assets using SIMD\n"
        "outputs, states = ov.indicators.trima.simd_by_assets(inputs, [5.0], None)\n"
        "\n",
    .results_of = "TRIMA",
});

// core::min_data goes in as a template argument, so the choice is fixed at compile time.
const Descriptor kDescriptor = window_difference::second_wording<metadata::trima, Core, core::min_data>("TRIMA", kDocByAssets);

int register_trima_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::trima
