// Python submodule `bop`.
#include "binding/docs.hpp"
#include "indicators/bop.hpp"
#include "indicators/extremes_and_transforms.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::bop {

using namespace binding;

// Publishes BOP, which takes open, high, low and close and has no options. The docstring formed
// here goes into the descriptor that price_transform builds around the core's Member type. In the
// example each close is 0.2 above its open and the range is 2.0, so BOP is 0.2 / 2.0 = 0.1.
const char* const kDocByAssets = docs::by_assets(metadata::bop, {
    .title = "BOP (Balance of Power)",
    .simd_paragraph = false,
    .about =
        "The Balance of Power measures the strength of buyers against sellers: how far the\n"
        "close moved from the open relative to the bar's range. It oscillates between -1\n"
        "and +1; positive values mean buying pressure.",
    .options = "Empty vector (BOP requires no options)",
    .optional_outputs = "Optional list of booleans for additional outputs (none available for BOP)",
    .outputs = "one BOP line for each asset",
    .states = docs::States::Objects,
    .example =
        "def asset(start):\n"
        "    close = np.linspace(start, start + 10.0, 10)\n"
        "    return [close - 0.2, close + 1.0, close - 1.0, close]\n"
        "\n"
        "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
        "outputs, states = ov.indicators.bop.simd_by_assets(assets, [], None)\n",
    .note = docs::Note::Short,
});

// Reads kDocByAssets during its own initialisation, so it must stay below it in the file.
const Descriptor kDescriptor = extremes_and_transforms::price_transform<metadata::bop, ::orvik::indicators::bop::Member>("BOP", kDocByAssets);

// Passes on register_module's result, failure included.
int register_bop_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::bop
