// Python submodule `max`.
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/max.hpp"
#include "indicators/simd_indicators/by_asset/max.hpp"
#include "indicators/simd_indicators/by_option/max.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::max {

using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(max, 1, 1)
  ORVIK_PY_CORE_BY_ASSETS(max)
  ORVIK_PY_CORE_BY_OPTIONS(max)
  static constexpr bool kLanes = true;
};

const char* const kDocByAssets =
    "Calculate MAX for multiple assets using SIMD operations\n"
    "\n"
    "This function processes multiple assets simultaneously for improved performance\n"
    "using SIMD (Single Instruction, Multiple Data) operations.\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs for MAX calculation\n"
    "- options: Vector of options for MAX calculation\n"
    "- optional_outputs: Optional list of booleans for additional outputs\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: Vector of MAX results for each asset\n"
    "  - states: Vector of MaxState objects for continuing calculations\n"
    "\n"
    "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
    "For other numbers of assets, use the regular indicator function for each asset individually.";

const Descriptor kDescriptor =
    extremes_and_transforms::period_indicator<Core>({metadata::max, "MAX"}, kDocByAssets);

int register_max_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::max
