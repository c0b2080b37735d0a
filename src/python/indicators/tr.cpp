// Python submodule `tr`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/by_asset/tr.hpp"
#include "indicators/tr.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::tr {

using namespace binding;

// No options, so no multi-option form.
struct Core {
  ORVIK_PY_CORE_BODY(tr, 3, 0)
  ORVIK_PY_CORE_BY_ASSETS(tr)
};

const Descriptor kDescriptor = from_table(metadata::tr, {
    .wording = Wording::B,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) -> std::uint64_t { return 2; },
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .ops = glue::state_ops<Core::State, 3>(),
    .doc_by_assets =
        "Calculate True Range for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "The True Range measures volatility by taking the maximum of:\n"
        "- Current High - Current Low\n"
        "- Absolute value of Current High - Previous Close\n"
        "- Absolute value of Current Low - Previous Close\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [high, low, close] arrays\n"
        "- options: Empty vector (TR requires no options)\n"
        "- optional_outputs: Optional list of booleans for additional outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of TR results for each asset\n"
        "  - states: Vector of TrState objects for continuing calculations\n"
        "\n"
        "Input Structure:\n"
        "The inputs parameter should be structured as:\n"
        "```\n"
        "inputs = [\n"
        "    [high_asset1, low_asset1, close_asset1],  # Asset 1\n"
        "    [high_asset2, low_asset2, close_asset2],  # Asset 2\n"
        "    # ... more assets\n"
        "]\n"
        "```\n"
        "\n"
        "Example:\n"
        "```python\n"
        "import numpy as np\n"
        "import orvik as ov\n"
        "\n"
        "close = [100.0 + np.cumsum(np.random.default_rng(i).normal(0.0, 1.0, 10)) for i in range(4)]\n"
        "inputs = [[c + 0.5, c - 0.5, c] for c in close]  # four assets of ten bars\n"
        "outputs, states = ov.indicators.tr.simd_by_assets(inputs, [], None)\n"
        "# outputs[i] and states[i] belong to asset i + 1\n"
        "```\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.",
});

int register_tr_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::tr
