// Python submodule `min`.
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/min.hpp"
#include "indicators/simd_indicators/by_asset/min.hpp"
#include "indicators/simd_indicators/by_option/min.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::min {

using namespace binding;

// Wraps the core's one-series, by-assets and by-options entries in Core, from which
// period_indicator makes the descriptor that registration publishes. The lane headers are included
// one by one here, and Core sets kLanes itself. The by-assets docstring is a handwritten literal
// passed in beside the metadata row.
struct Core {
  // One input series and one option, the period.
  ORVIK_PY_CORE_BODY(min, 1, 1)
  ORVIK_PY_CORE_BY_ASSETS(min)
  ORVIK_PY_CORE_BY_OPTIONS(min)
  static constexpr bool kLanes = true;
};

// Nothing fills this text in from the metadata, so a change to the outputs, the state class or the
// lane counts has to be made here by hand.
const char* const kDocByAssets =
    "Calculate MIN for multiple assets using SIMD operations\n"
    "\n"
    "This function processes multiple assets simultaneously for improved performance\n"
    "using SIMD (Single Instruction, Multiple Data) operations.\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs for MIN calculation\n"
    "- options: Vector of options for MIN calculation\n"
    "- optional_outputs: Optional list of booleans for additional outputs\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: Vector of MIN results for each asset\n"
    "  - states: Vector of MinState objects for continuing calculations\n"
    "\n"
    "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
    "For other numbers of assets, use the regular indicator function for each asset individually.";

// The row and the label travel together in one braced argument, leaving Core as the sole template
// argument.
const Descriptor kDescriptor =
    extremes_and_transforms::period_indicator<Core>({metadata::min, "MIN"}, kDocByAssets);

int register_min_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::min
