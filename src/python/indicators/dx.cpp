// Python submodule `dx`.
#include "binding/docs.hpp"
#include "indicators/dx.hpp"
#include "indicators/simd_indicators/by_asset/dx.hpp"
#include "indicators/simd_indicators/by_option/dx.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::dx {

namespace core = ::orvik::indicators::dx;
using namespace binding;

ORVIK_PY_CORE(dx, 3, 1);

const char* const kDocByAssets = docs::by_assets(metadata::dx, {
    .title = "DX (Directional Index)",
    .about =
        "The Directional Movement Index (DX) measures the strength of a trend as the difference\n"
        "of the smoothed positive and negative directional movements over their sum.",
    .options = "Vector containing [period] for the DX calculation",
    .optional_outputs = "Optional list of booleans for additional outputs",
    .outputs = "[dx] for each asset",
    .states = docs::States::Objects,
    .example =
        "high = np.linspace(10.0, 12.0, 20)\n"
        "low = high - 1.0\n"
        "close = high - 0.5\n"
        "assets = [[high, low, close]] * 4\n"
        "outputs, states = ov.indicators.dx.simd_by_assets(assets, [14.0], None)\n"
        "# outputs[i]: [dx] of asset i\n"
        "# states[i]: DxState of asset i\n",
    .note = docs::Note::Short,
});

const Descriptor kDescriptor = window_difference::second_wording<metadata::dx, Core, core::min_data>("DX", kDocByAssets);

int register_dx_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::dx
