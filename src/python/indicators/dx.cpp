// Python submodule `dx`.
#include "indicators/directional.hpp"
#include "indicators/dx.hpp"
#include "indicators/simd_indicators/by_asset/dx.hpp"
#include "indicators/simd_indicators/by_option/dx.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::dx {

namespace core = ::orvik::indicators::dx;
using namespace binding;

ORVIK_PY_CORE(dx, 3, 1);

const std::string kDocByAssets = directional::doc_by_assets({
    "DX", "Directional Index",
    "The Directional Movement Index (DX) measures the strength of a trend as the difference\n"
    "of the smoothed positive and negative directional movements over their sum.",
    "high, low, close", "dx", "DxState", "dx", "[high, low, close]",
});

const Descriptor kDescriptor = window_difference::second_wording<Core, core::min_data>(
    {metadata::dx, "DX"}, kDocByAssets.c_str());

int register_dx_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::dx
