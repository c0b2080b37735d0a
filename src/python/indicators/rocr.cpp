// Python submodule `rocr`.
#include "indicators/rocr.hpp"
#include "indicators/simd_indicators/by_asset/rocr.hpp"
#include "indicators/simd_indicators/by_option/rocr.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::rocr {

namespace core = ::orvik::indicators::rocr;
using namespace binding;

ORVIK_PY_CORE(rocr, 1, 1);

const char* const kDocByAssets =
    "Calculate ROCR (Rate of Change Ratio) for multiple assets using SIMD operations\n"
    "\n"
    "This function processes multiple assets simultaneously for improved performance\n"
    "using SIMD (Single Instruction, Multiple Data) operations.\n"
    "\n"
    "The Rate of Change Ratio (ROCR) divides each value by the value `period` bars earlier:\n"
    "ROCR = real[t] / real[t - period]. A ratio above 1 means the price has risen over the\n"
    "period, below 1 that it has fallen.\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs, where each asset contains [real] arrays\n"
    "- options: Vector containing [period] for the ROCR calculation\n"
    "- optional_outputs: Optional list of booleans for additional outputs (none available for ROCR)\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: Vector of ROCR results for each asset (each asset returns one ROCR line)\n"
    "  - states: Vector of RocrState objects for continuing calculations\n"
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
    "assets = [[np.linspace(100.0, 120.0, 20)] for _ in range(4)]\n"
    "options = [5]  # 5-period ROCR\n"
    "outputs, states = ov.indicators.rocr.simd_by_assets(assets, options)\n"
    "# outputs[i][0] holds 15 ratios of asset i; states[i] continues it\n"
    "```\n"
    "\n"
    "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
    "For other numbers of assets, use the regular indicator function for each asset individually.";

const Descriptor kDescriptor =
    window_difference::second_wording<Core, core::min_data>({metadata::rocr, "ROCR"}, kDocByAssets);

int register_rocr_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::rocr
