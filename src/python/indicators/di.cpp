// Python submodule `di`.
#include "binding/docs.hpp"
#include "indicators/di.hpp"
#include "indicators/simd_indicators/by_asset/di.hpp"
#include "indicators/simd_indicators/by_option/di.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::di {

namespace core = ::orvik::indicators::di;
using namespace binding;

ORVIK_PY_CORE(di, 3, 1);

const char* const kDocByAssets = docs::by_assets(metadata::di, {
    .title = "DI (Directional Indicator)",
    .about =
        "The Directional Indicator (DI) calculates the positive and negative directional\n"
        "movement indicators, components of the ADX system.",
    .options = "Vector containing [period] for the DI calculation",
    .optional_outputs = "Optional list of booleans for additional outputs",
    .outputs = "[plus_di, minus_di] for each asset",
    .states = docs::States::Objects,
    .example =
        "high = np.linspace(10.0, 12.0, 20)\n"
        "low = high - 1.0\n"
        "close = high - 0.5\n"
        "assets = [[high, low, close]] * 4\n"
        "outputs, states = ov.indicators.di.simd_by_assets(assets, [14.0], None)\n"
        "# outputs[i]: [plus_di, minus_di] of asset i\n"
        "# states[i]: DiState of asset i\n",
    .note = docs::Note::Short,
});

const Descriptor kDescriptor = window_difference::second_wording<metadata::di, Core, core::min_data>("DI", kDocByAssets);

int register_di_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::di
