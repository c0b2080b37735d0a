// Python submodule `cvi`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/cvi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(cvi)

namespace orvik::python::indicators::cvi {

namespace core = ::orvik::indicators::cvi;
using namespace binding;

ORVIK_PY_CORE(cvi, 2, 1);

// The core's own minimum: the doubled period, truncated with saturation.
// Only the first option is read; no option is an orderly ValueError.
std::uint64_t min_data(std::span<const double> options) { return core::min_length({options[0]}); }

// No option check in Python: a period below 1 comes back from the core as
// InvalidOptions.
const Descriptor kDescriptor = glue::descriptor<metadata::cvi, Core>({
    .wording = Wording::B,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = min_data,
    .doc_by_assets =
        "Calculate CVI (Chaikin Volatility Index) for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "The Chaikin Volatility Index (CVI) measures the rate of change of the\n"
        "exponential moving average of the high-low range over the given period,\n"
        "in percent: rising values show widening ranges, falling values narrowing ones.\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [high, low] arrays\n"
        "- options: Vector containing [period] for the CVI calculation\n"
        "- optional_outputs: Optional list of booleans for additional outputs (none available for CVI)\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of CVI results for each asset (each asset returns one CVI line)\n"
        "  - states: Vector of CviState objects for continuing calculations\n"
        "\n"
        "Input Structure:\n"
        "```\n"
        "inputs = [\n"
        "    [high, low],  # Asset 1\n"
        "    [high, low],  # Asset 2\n"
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
        "    [np.linspace(101.0, 111.0, 20), np.linspace(99.0, 108.0, 20)],\n"
        "    [np.linspace(51.0, 46.0, 20), np.linspace(49.0, 44.0, 20)],\n"
        "    [np.linspace(21.0, 26.0, 20), np.linspace(19.0, 24.5, 20)],\n"
        "    [np.linspace(76.0, 81.0, 20), np.linspace(74.0, 78.0, 20)],\n"
        "]\n"
        "options = [10.0]  # period\n"
        "outputs, states = ov.indicators.cvi.simd_by_assets(assets, options, None)\n"
        "```\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.",
});

int register_cvi_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::cvi
