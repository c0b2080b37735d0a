// Python submodule `zlema`.
#include "binding/docs.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "indicators/zlema.hpp"
#include "metadata.hpp"

// Binds the zlema core, with one input series and one period, to Python along with both batch
// forms. The docstring is built first, and the shared window difference helper combines it with
// the core's calls and minimum-length rule into the descriptor that gets registered.
ORVIK_BATCH_FORMS(zlema)

namespace orvik::python::indicators::zlema {

namespace core = ::orvik::indicators::zlema;
using namespace binding;

ORVIK_PY_CORE(zlema, 1, 1);

// The description record writes the name without the hyphen, the docstring with it.
const char* const kDocByAssets = docs::by_assets(metadata::zlema, {
    .title = "Zero-Lag Exponential Moving Average",
    .about = "Zero-Lag Exponential Moving Average",
    .options = "Vector with 1 option [period]",
    .optional_outputs = "Optional list of booleans for selecting outputs",
    .outputs = "Vector of ZLEMA results for each asset",
    .layout = docs::Layout::Named,
    .example =
        "inputs = [[real1], [real2], [real3], [real4]]\n"
        "options = [14.0]\n"
        "\n"
        "# Calculate ZLEMA for all assets using SIMD\n"
        "outputs, states = ov.indicators.zlema.simd_by_assets(inputs, options, None)\n"
        "\n",
    .results_of = "ZLEMA",
});

// The helper makes min_data read the first option alone and apply core::min_data to it. Nothing is
// added afterwards, so the core's answer is the full minimum length.
const Descriptor kDescriptor = window_difference::second_wording<metadata::zlema, Core, core::min_data>("ZLEMA", kDocByAssets);

int register_zlema_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::zlema
