// Python submodule `emv`.
#include "binding/docs.hpp"
#include "indicators/cumulative_volume.hpp"
#include "indicators/emv.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the EMV calculation, which takes no options, as the submodule `emv`. With no option sets
// to vary, only the form over assets is declared, and Core has no form over options.
ORVIK_ASSETS_FORM(emv)

namespace orvik::python::indicators::emv {

using namespace binding;

// Spelled out by hand because the one-line ORVIK_PY_CORE is used here with both batch forms, and
// this indicator has just one.
struct Core {
  ORVIK_PY_CORE_BODY(emv, 3, 0)
  ORVIK_PY_CORE_BY_ASSETS(emv)
};

// Initialized before kDescriptor, which receives the pointer. The example passes three arrays per
// asset, matching the input count in Core, and an empty options list.
const char* const kDocByAssets = docs::by_assets(metadata::emv, {
    .title = "EMV (Ease of Movement)",
    .about =
        "The Ease of Movement (EMV) indicator combines price and volume information to\n"
        "assess how easily a price can move. It identifies periods when prices are\n"
        "advancing or declining with relative ease based on volume.",
    .options = "Empty vector (EMV requires no options)",
    .optional_outputs = "Optional list of booleans for additional outputs ([True] adds medprice)",
    .outputs = "Vector of EMV results for each asset",
    .layout = docs::Layout::Suffixed,
    .example =
        "rng = np.random.default_rng(0)\n"
        "inputs = []\n"
        "for _ in range(4):  # four assets of 20 bars\n"
        "    mid = 100.0 + np.cumsum(rng.normal(0.0, 1.0, 20))\n"
        "    inputs.append([mid + 1.0, mid - 1.0, rng.uniform(1e3, 1e4, 20)])\n"
        "outputs, states = ov.indicators.emv.simd_by_assets(inputs, [], None)\n",
});

// kMinData is a template argument and so has to be a compile-time constant.
const Descriptor kDescriptor = cumulative_volume::descriptor<metadata::emv, Core, ::orvik::indicators::emv::kMinData>(kDocByAssets);

int register_emv_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::emv
