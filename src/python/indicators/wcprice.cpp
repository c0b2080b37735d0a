// Python submodule `wcprice`.
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/wcprice.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::wcprice {

using namespace binding;

const char* const kDocByAssets =
    "Calculate Weighted Close Price for multiple assets using SIMD operations\n"
    "\n"
    "This function processes multiple assets simultaneously for improved performance\n"
    "using SIMD (Single Instruction, Multiple Data) operations.\n"
    "\n"
    "Weighted Close Price\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs, where each asset contains [high, low, close] arrays\n"
    "- options: Empty vector (WCPRICE requires no options)\n"
    "- optional_outputs: Optional list of booleans for selecting outputs\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: Vector of WCPRICE results for each asset\n"
    "  - states: Vector of WcpriceState objects for continuing calculations\n"
    "\n"
    "Input Structure:\n"
    "The inputs parameter should be structured as:\n"
    "```\n"
    "inputs = [\n"
    "    [high, low, close] asset1,  # Asset 1\n"
    "    [high, low, close] asset2,  # Asset 2\n"
    "    # ... more assets\n"
    "]\n"
    "```\n"
    "\n"
    "Example:\n"
    "```python\n"
    "import numpy as np\n"
    "import orvik as ov\n"
    "\n"
    "inputs = [\n"
    "    [high1, low1, close1],\n"
    "    [high2, low2, close2],\n"
    "    [high3, low3, close3],\n"
    "    [high4, low4, close4],\n"
    "]\n"
    "options = []\n"
    "outputs, states = ov.indicators.wcprice.simd_by_assets(inputs, options, None)\n"
    "# outputs[0] and states[0] belong to asset 1, outputs[3] and states[3] to asset 4\n"
    "```\n"
    "\n"
    "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
    "For other numbers of assets, use the regular indicator function for each asset individually.";

const Descriptor kDescriptor =
    extremes_and_transforms::price_transform<::orvik::indicators::wcprice::Member>(
        {metadata::wcprice, "WCPRICE"}, kDocByAssets);

int register_wcprice_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::wcprice
