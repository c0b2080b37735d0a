// Python submodule `typprice`.
#include "binding/docs.hpp"
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/typprice.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::typprice {

using namespace binding;

// The typical price of a bar is (high + low + close) / 3, so the example's first bar gives (10.6 +
// 9.8 + 10.4) / 3, about 10.27. Each bar stands alone, with no period to set.
const char* const kDocByAssets = docs::by_assets(metadata::typprice, {
    .title = "Typical Price",
    .about = "Typical Price",
    .options = "Empty vector (TYPPRICE requires no options)",
    .optional_outputs = "Optional list of booleans for selecting outputs",
    .outputs = "Vector of TYPPRICE results for each asset",
    .layout = docs::Layout::Named,
    .example =
        "high1 = np.array([10.6, 10.9, 10.9, 11.2, 11.4, 11.3, 11.7, 11.6, 12.0, 12.1], dtype=np.float64)\n"
        "low1 = np.array([9.8, 10.1, 10.0, 10.5, 10.7, 10.6, 10.9, 10.9, 11.2, 11.5], dtype=np.float64)\n"
        "close1 = np.array([10.4, 10.3, 10.7, 11.0, 10.9, 11.2, 11.0, 11.5, 11.7, 11.9], dtype=np.float64)\n"
        "\n"
        "inputs = [[high1, low1, close1]] * 4  # four assets (here the same one)\n"
        "options = []\n"
        "outputs, states = ov.indicators.typprice.simd_by_assets(inputs, options, None)\n"
        "# outputs[0] and states[0] belong to the first asset, outputs[1] and states[1] to the second, and so on\n",
});

// No Core type is declared here: the helper gets the indicator's Member type instead. It also
// reads kDocByAssets, which must be defined first so that it is initialised by then.
const Descriptor kDescriptor =
    extremes_and_transforms::price_transform<metadata::typprice, ::orvik::indicators::typprice::Member>("TYPPRICE", kDocByAssets);

// Passes the result of register_module straight back to the caller.
int register_typprice_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::typprice
