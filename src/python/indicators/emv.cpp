// Python submodule `emv`.
#include "indicators/cumulative_volume.hpp"
#include "indicators/emv.hpp"
#include "indicators/simd_indicators/by_asset/emv.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::emv {

using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(emv, 3, 0)
  ORVIK_PY_CORE_BY_ASSETS(emv)
};

const char* const kDocByAssets =
    "Calculate EMV (Ease of Movement) for multiple assets using SIMD operations\n"
    "\n"
    "This function processes multiple assets simultaneously for improved performance\n"
    "using SIMD (Single Instruction, Multiple Data) operations.\n"
    "\n"
    "The Ease of Movement (EMV) indicator combines price and volume information to\n"
    "assess how easily a price can move. It identifies periods when prices are\n"
    "advancing or declining with relative ease based on volume.\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs, where each asset contains [high, low, volume] arrays\n"
    "- options: Empty vector (EMV requires no options)\n"
    "- optional_outputs: Optional list of booleans for additional outputs ([True] adds medprice)\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: Vector of EMV results for each asset\n"
    "  - states: Vector of EmvState objects for continuing calculations\n"
    "\n"
    "Input Structure:\n"
    "The inputs parameter should be structured as:\n"
    "```\n"
    "inputs = [\n"
    "    [high_asset1, low_asset1, volume_asset1],  # Asset 1\n"
    "    [high_asset2, low_asset2, volume_asset2],  # Asset 2\n"
    "    # ... more assets\n"
    "]\n"
    "```\n"
    "\n"
    "Example:\n"
    "```python\n"
    "import numpy as np\n"
    "import orvik as ov\n"
    "\n"
    "rng = np.random.default_rng(0)\n"
    "inputs = []\n"
    "for _ in range(4):  # four assets of 20 bars\n"
    "    mid = 100.0 + np.cumsum(rng.normal(0.0, 1.0, 20))\n"
    "    inputs.append([mid + 1.0, mid - 1.0, rng.uniform(1e3, 1e4, 20)])\n"
    "outputs, states = ov.indicators.emv.simd_by_assets(inputs, [], None)\n"
    "```\n"
    "\n"
    "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
    "For other numbers of assets, use the regular indicator function for each asset individually.";

const Descriptor kDescriptor = cumulative_volume::descriptor<Core, ::orvik::indicators::emv::kMinData>(metadata::emv, kDocByAssets);

int register_emv_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::emv
