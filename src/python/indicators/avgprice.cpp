// Python submodule `avgprice`.
#include "binding/docs.hpp"
#include "indicators/avgprice.hpp"
#include "indicators/extremes_and_transforms.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::avgprice {

using namespace binding;

// Publishes AVGPRICE, which takes open, high, low and close and has no options. The by-assets
// docstring is formed first and then handed, with the core's Member type, to the price_transform
// helper, which yields the descriptor to register.
const char* const kDocByAssets = docs::by_assets(metadata::avgprice, {
    .title = "AVGPRICE (Average Price)",
    .about =
        "The Average Price is the mean of the high, low, open, and close prices.\n"
        "It provides a simple representation of the price action for each period.",
    .options = "Empty vector (AVGPRICE requires no options)",
    .optional_outputs = "Optional list of booleans for additional outputs (none available for AVGPRICE)",
    .outputs = "Vector of AVGPRICE results for each asset (each asset returns one average price line)",
    .layout = docs::Layout::Suffixed,
    .example =
        "open1 = np.array([10.0, 10.5, 10.2, 10.8, 11.0, 10.9, 11.3, 11.1, 11.6, 11.8], dtype=np.float64)\n"
        "high1 = np.array([10.6, 10.9, 10.9, 11.2, 11.4, 11.3, 11.7, 11.6, 12.0, 12.1], dtype=np.float64)\n"
        "low1 = np.array([9.8, 10.1, 10.0, 10.5, 10.7, 10.6, 10.9, 10.9, 11.2, 11.5], dtype=np.float64)\n"
        "close1 = np.array([10.4, 10.3, 10.7, 11.0, 10.9, 11.2, 11.0, 11.5, 11.7, 11.9], dtype=np.float64)\n"
        "\n"
        "inputs = [[open1, high1, low1, close1]] * 4  # four assets (here the same one)\n"
        "options = []\n"
        "outputs, states = ov.indicators.avgprice.simd_by_assets(inputs, options, None)\n",
});

// Must stay below kDocByAssets: objects of one source file are initialised from top to bottom, and
// this one reads that pointer while it is being built. By the docstring's definition, the
// example's first bar gives (10.0 + 10.6 + 9.8 + 10.4) / 4 = 10.2.
const Descriptor kDescriptor =
    extremes_and_transforms::price_transform<metadata::avgprice, ::orvik::indicators::avgprice::Member>("AVGPRICE", kDocByAssets);

// Passes on register_module's result, failure included.
int register_avgprice_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::avgprice
