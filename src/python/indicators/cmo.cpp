// Python submodule `cmo`.
#include "binding/docs.hpp"
#include "indicators/cmo.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(cmo)

namespace orvik::python::indicators::cmo {

namespace core = ::orvik::indicators::cmo;
using namespace binding;

ORVIK_PY_CORE(cmo, 1, 1);

const char* const kDocByAssets = docs::by_assets(metadata::cmo, {
    .title = "CMO (Chande Momentum Oscillator)",
    .about =
        "The Chande Momentum Oscillator (CMO) is a momentum indicator that measures the\n"
        "momentum of a security by comparing the sum of recent gains to the sum of recent\n"
        "losses over a given period. Values range from -100 to +100.",
    .inputs = "Vector of asset inputs, where each asset contains [close] arrays",
    .options = "Vector containing [period] for the CMO calculation",
    .optional_outputs = "Optional list of booleans for additional outputs (none available for CMO)",
    .outputs = "Vector of CMO results for each asset (each asset returns one CMO line)",
    .arrays = "close",
    .example =
        "rng = np.random.default_rng(0)\n"
        "assets = [[100.0 + np.cumsum(rng.normal(size=20))] for _ in range(4)]\n"
        "options = [14.0]  # 14-period CMO\n"
        "outputs, states = ov.indicators.cmo.simd_by_assets(assets, options)\n"
        "# outputs[i][0] holds 5 values of asset i; states[i] continues it\n",
});

const Descriptor kDescriptor =
    window_difference::second_wording<metadata::cmo, Core, core::min_data>("CMO", kDocByAssets);

int register_cmo_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::cmo
