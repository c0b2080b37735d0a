// Python submodule `vosc`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/by_asset/vosc.hpp"
#include "indicators/simd_indicators/by_option/vosc.hpp"
#include "indicators/vosc.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::vosc {

using namespace binding;

ORVIK_PY_CORE(vosc, 1, 2);

// Reads the long period alone and answers its count plus one, exactly, past
// the largest count too; the short period and any further values are not read.
std::uint64_t min_data(std::span<const double> options) { return common::to_count(options[1]); }

const Descriptor kDescriptor = from_table(metadata::vosc, {
    .wording = Wording::B,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 2,
    .min_data = min_data,
    .min_data_plus = 1,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
    .doc_by_assets =
        "Calculate Volume Oscillator for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Volume Oscillator\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [real] arrays\n"
        "- options: Vector with 2 options [short_period, long_period]\n"
        "- optional_outputs: Optional list of booleans for selecting outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of VOSC results for each asset\n"
        "  - states: Vector of VoscState objects for continuing calculations\n"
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
        "inputs = [[volume1], [volume2], [volume3], [volume4]]\n"
        "options = [12.0, 26.0]  # short=12, long=26\n"
        "\n"
        "# Calculate VOSC for all assets using SIMD\n"
        "outputs, states = ov.indicators.vosc.simd_by_assets(inputs, options, None)\n"
        "\n"
        "# outputs[0] contains VOSC values for asset 1\n"
        "# outputs[1] contains VOSC values for asset 2\n"
        "# outputs[2] contains VOSC values for asset 3\n"
        "# outputs[3] contains VOSC values for asset 4\n"
        "# states[0] contains the state for asset 1 (for continuation)\n"
        "# states[1] contains the state for asset 2 (for continuation)\n"
        "# states[2] contains the state for asset 3 (for continuation)\n"
        "# states[3] contains the state for asset 4 (for continuation)\n"
        "```\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.",
});

int register_vosc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::vosc
