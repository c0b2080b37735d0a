// Python submodule `bop`.
#include "indicators/bop.hpp"
#include "indicators/extremes_and_transforms.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::bop {

using namespace binding;

const char* const kDocByAssets =
    "Calculate BOP (Balance of Power) for multiple assets using SIMD operations\n"
    "\n"
    "The Balance of Power measures the strength of buyers against sellers: how far the\n"
    "close moved from the open relative to the bar's range. It oscillates between -1\n"
    "and +1; positive values mean buying pressure.\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs, where each asset contains [open, high, low, close] arrays\n"
    "- options: Empty vector (BOP requires no options)\n"
    "- optional_outputs: Optional list of booleans for additional outputs (none available for BOP)\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: one BOP line for each asset\n"
    "  - states: BopState objects for continuing calculations\n"
    "\n"
    "Input Structure:\n"
    "```\n"
    "inputs = [\n"
    "    [open, high, low, close],  # Asset 1\n"
    "    [open, high, low, close],  # Asset 2\n"
    "    ...\n"
    "]\n"
    "```\n"
    "\n"
    "Example:\n"
    "```python\n"
    "import numpy as np\n"
    "import orvik as ov\n"
    "\n"
    "def asset(start):\n"
    "    close = np.linspace(start, start + 10.0, 10)\n"
    "    return [close - 0.2, close + 1.0, close - 1.0, close]\n"
    "\n"
    "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
    "outputs, states = ov.indicators.bop.simd_by_assets(assets, [], None)\n"
    "```\n"
    "\n"
    "Note: Only 2, 4, 8 or 16 assets are supported. For other numbers of assets,\n"
    "use the regular indicator function for each asset individually.";

const Descriptor kDescriptor = extremes_and_transforms::price_transform<::orvik::indicators::bop::Member>(
    {metadata::bop, "BOP"}, kDocByAssets);

int register_bop_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::bop
