// Python submodule `volatility`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/by_asset/volatility.hpp"
#include "indicators/simd_indicators/by_option/volatility.hpp"
#include "indicators/volatility.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::volatility {

namespace core = ::orvik::indicators::volatility;
using namespace binding;

ORVIK_PY_CORE(volatility, 1, 1);

const Descriptor kDescriptor = from_table(metadata::volatility, {
    .wording = Wording::B,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    // p + 2 exactly: a period counted at the largest count answers 2^64 + 1.
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 2,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
    .doc_by_assets =
        "Calculate Annualized Historical Volatility for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Annualized Historical Volatility\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [real] arrays\n"
        "- options: Vector with 1 option [period]\n"
        "- optional_outputs: Optional list of booleans for selecting outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of VOLATILITY results for each asset\n"
        "  - states: Vector of VolatilityState objects for continuing calculations\n"
        "\n"
        "Input Structure:\n"
        "The inputs parameter should be structured as:\n"
        "```\n"
        "inputs = [\n"
        "    [real] asset1,  # Asset 1\n"
        "    [real] asset2,  # Asset 2\n"
        "    # ... more assets\n"
        "]\n"
        "```\n"
        "\n"
        "Example:\n"
        "```python\n"
        "import numpy as np\n"
        "import orvik as ov\n"
        "\n"
        "inputs = [[real1], [real2], [real3], [real4]]\n"
        "options = [30.0]  # period=30\n"
        "\n"
        "# Calculate VOLATILITY for all assets using SIMD\n"
        "outputs, states = ov.indicators.volatility.simd_by_assets(inputs, options, None)\n"
        "\n"
        "# outputs[0] contains VOLATILITY values for asset 1\n"
        "# outputs[1] contains VOLATILITY values for asset 2\n"
        "# outputs[2] contains VOLATILITY values for asset 3\n"
        "# outputs[3] contains VOLATILITY values for asset 4\n"
        "# states[0] contains the state for asset 1 (for continuation)\n"
        "# states[1] contains the state for asset 2 (for continuation)\n"
        "# states[2] contains the state for asset 3 (for continuation)\n"
        "# states[3] contains the state for asset 4 (for continuation)\n"
        "```\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.",
});

int register_volatility_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::volatility
