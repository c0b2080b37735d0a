// Python submodule `medprice`.
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/medprice.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::medprice {

using namespace binding;

const char* const kDocByAssets =
    "Calculate MEDPRICE for multiple assets using SIMD operations\n"
    "\n"
    "This function processes multiple assets simultaneously for improved performance\n"
    "using SIMD (Single Instruction, Multiple Data) operations.\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs for MEDPRICE calculation\n"
    "- options: Vector of options for MEDPRICE calculation\n"
    "- optional_outputs: Optional list of booleans for additional outputs\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: Vector of MEDPRICE results for each asset\n"
    "  - states: Vector of MedpriceState objects for continuing calculations\n"
    "\n"
    "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
    "For other numbers of assets, use the regular indicator function for each asset individually.";

const Descriptor kDescriptor =
    extremes_and_transforms::price_transform<::orvik::indicators::medprice::Member>(
        {metadata::medprice, "MEDPRICE"}, kDocByAssets);

int register_medprice_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::medprice
