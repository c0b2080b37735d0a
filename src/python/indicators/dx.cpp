// Python submodule `dx`.
#include "indicators/dx.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

// Binds the DX calculation as the submodule `dx`, from batch forms through Core and kDescriptor to
// registration. Its descriptor comes from the same window_difference helper that `dpo` uses, so a
// change to that helper alters both submodules.
ORVIK_BATCH_FORMS(dx)

namespace orvik::python::indicators::dx {

namespace core = ::orvik::indicators::dx;
using namespace binding;

ORVIK_PY_CORE(dx, 3, 1);

// Defined before kDescriptor, which copies the pointer during its own initialization.
const char* const kDocByAssets = window_difference::directional_by_assets(
    metadata::dx, "DX", "Directional Index",
    "The Directional Movement Index (DX) measures the strength of a trend as the difference\n"
    "of the smoothed positive and negative directional movements over their sum.",
    "dx");

const Descriptor kDescriptor = window_difference::second_wording<metadata::dx, Core, core::min_data>("DX", kDocByAssets);

int register_dx_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::dx
