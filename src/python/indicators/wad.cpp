// Python submodule `wad`.
#include "indicators/cumulative_volume.hpp"
#include "indicators/simd_indicators/by_asset/wad.hpp"
#include "indicators/wad.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::wad {

using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(wad, 3, 0)
  ORVIK_PY_CORE_BY_ASSETS(wad)
};

const char* const kDocByAssets =
    "Calculate Williams Accumulation/Distribution for multiple assets using SIMD operations\n"
    "\n"
    "This function processes multiple assets simultaneously for improved performance\n"
    "using SIMD (Single Instruction, Multiple Data) operations. Each asset keeps its own\n"
    "running total: a rising close adds its distance above the true-range low, a falling\n"
    "close its (negative) distance below the true-range high.\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs, where each asset contains [high, low, close] arrays\n"
    "- options: Empty vector (WAD requires no options)\n"
    "- optional_outputs: Optional list of booleans for additional outputs\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: Vector of WAD results for each asset\n"
    "  - states: Vector of WadState objects for continuing calculations\n"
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
    "outputs, states = ov.indicators.wad.simd_by_assets(inputs, [], None)\n"
    "# outputs[i] and states[i] belong to asset i + 1\n"
    "```\n"
    "\n"
    "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
    "For other numbers of assets, use the regular indicator function for each asset individually.";

const Descriptor kDescriptor = cumulative_volume::descriptor<Core, ::orvik::indicators::wad::kMinData>(metadata::wad, kDocByAssets);

int register_wad_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::wad
