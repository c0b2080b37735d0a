// Python submodule `adxr`.
#include "binding/docs.hpp"
#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/by_asset/adxr.hpp"
#include "indicators/simd_indicators/by_option/adxr.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::adxr {

namespace core = ::orvik::indicators::adxr;
using namespace binding;

ORVIK_PY_CORE(adxr, 3, 1);

const char* const kDocByAssets = docs::by_assets(metadata::adxr, {
    .title = "ADXR (Average Directional Index Rating)",
    .about =
        "The Average Directional Index Rating (ADXR) is a smoothed version of ADX that provides\n"
        "a steadier reading of trend strength by averaging the current ADX with the ADX of\n"
        "period - 1 bars before.",
    .options = "Vector containing [period] for the ADXR calculation",
    .optional_outputs = "Optional list of booleans for additional outputs",
    .outputs = "[adxr] for each asset",
    .states = docs::States::Objects,
    .example =
        "high = np.linspace(10.0, 12.0, 20)\n"
        "low = high - 1.0\n"
        "close = high - 0.5\n"
        "assets = [[high, low, close]] * 4\n"
        "outputs, states = ov.indicators.adxr.simd_by_assets(assets, [14.0], None)\n"
        "# outputs[i]: [adxr] of asset i\n"
        "# states[i]: AdxrState of asset i\n",
    .note = docs::Note::Short,
});

const Descriptor kDescriptor = window_difference::second_wording<metadata::adxr, Core, core::min_data>("ADXR", kDocByAssets);

int register_adxr_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::adxr
