// Python submodule `dm`.
#include "binding/docs.hpp"
#include "indicators/dm.hpp"
#include "indicators/simd_indicators/by_asset/dm.hpp"
#include "indicators/simd_indicators/by_option/dm.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::dm {

namespace core = ::orvik::indicators::dm;
using namespace binding;

ORVIK_PY_CORE(dm, 2, 1);

const char* const kDocByAssets = docs::by_assets(metadata::dm, {
    .title = "DM (Directional Movement)",
    .about =
        "Directional Movement sums, smoothed by Wilder's method, how far each bar's high rose above\n"
        "the previous high and how far its low fell below the previous low.",
    .options = "Vector containing [period] for the DM calculation",
    .optional_outputs = "Optional list of booleans for additional outputs",
    .outputs = "[plus_dm, minus_dm] for each asset",
    .states = docs::States::Objects,
    .example =
        "high = np.linspace(10.0, 12.0, 20)\n"
        "low = high - 1.0\n"
        "close = high - 0.5\n"
        "assets = [[high, low]] * 4\n"
        "outputs, states = ov.indicators.dm.simd_by_assets(assets, [14.0], None)\n"
        "# outputs[i]: [plus_dm, minus_dm] of asset i\n"
        "# states[i]: DmState of asset i\n",
    .note = docs::Note::Short,
});

const Descriptor kDescriptor = window_difference::second_wording<metadata::dm, Core, core::min_data>("DM", kDocByAssets);

int register_dm_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::dm
