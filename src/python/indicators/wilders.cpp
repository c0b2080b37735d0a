// Python submodule `wilders`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/by_asset/wilders.hpp"
#include "indicators/simd_indicators/by_option/wilders.hpp"
#include "indicators/wilders.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::wilders {

namespace core = ::orvik::indicators::wilders;
using namespace binding;

ORVIK_PY_CORE(wilders, 1, 1);

const Descriptor kDescriptor = from_table(metadata::wilders, {
    .wording = Wording::B,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = glue::min_data_of_period<core::min_data>,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
    .doc_by_assets =
        "Calculate Wilders Moving Average for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Wilder's Smoothing.\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [real] arrays\n"
        "- options: Vector containing [period] for the calculation\n"
        "- optional_outputs: Optional list of booleans (no optional outputs)\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: one wilders line per asset\n"
        "  - states: WildersState objects for continuing calculations\n"
        "\n"
        "Input Structure:\n"
        "```\n"
        "inputs = [\n"
        "    [real],  # Asset 1\n"
        "    [real],  # Asset 2\n"
        "    ...\n"
        "]\n"
        "```\n"
        "\n"
        "Example:\n"
        "```python\n"
        "import numpy as np\n"
        "import orvik as ov\n"
        "\n"
        "assets = [\n"
        "    [np.arange(1.0, 21.0)],\n"
        "    [np.arange(21.0, 41.0)],\n"
        "]\n"
        "options = [14]\n"
        "outputs, states = ov.indicators.wilders.simd_by_assets(assets, options, None)\n"
        "# outputs[0]: [wilders] of asset 1\n"
        "# outputs[1]: [wilders] of asset 2\n"
        "# states[0]: WildersState of asset 1\n"
        "# states[1]: WildersState of asset 2\n"
        "```\n"
        "\n"
        "Note: Only 2, 4, 8 or 16 assets are supported. For other numbers of assets,\n"
        "use the regular indicator function for each asset individually.",
});

int register_wilders_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::wilders
