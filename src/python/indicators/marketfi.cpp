// Python submodule `marketfi`.
#include "indicators/cumulative_volume.hpp"
#include "indicators/marketfi.hpp"
#include "indicators/simd_indicators/by_asset/marketfi.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::marketfi {

using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(marketfi, 3, 0)
  ORVIK_PY_CORE_BY_ASSETS(marketfi)
};

const char* const kDocByAssets =
    "Calculate MarketFI for multiple assets using SIMD operations\n"
    "\n"
    "This function processes multiple assets simultaneously for improved performance\n"
    "using SIMD (Single Instruction, Multiple Data) operations.\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs for MarketFI calculation\n"
    "- options: Vector of options for MarketFI calculation\n"
    "- optional_outputs: Optional list of booleans for additional outputs\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: Vector of MarketFI results for each asset\n"
    "  - states: Vector of MarketfiState objects for continuing calculations\n"
    "\n"
    "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
    "For other numbers of assets, use the regular indicator function for each asset individually.";

const Descriptor kDescriptor = cumulative_volume::descriptor<Core, ::orvik::indicators::marketfi::kMinData>(metadata::marketfi, kDocByAssets);

int register_marketfi_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::marketfi
