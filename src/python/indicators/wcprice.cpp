// Python submodule `wcprice`.
#include "binding/docs.hpp"
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/wcprice.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::wcprice {

using namespace binding;

// Binds the weighted close price to Python through the price-transform helper instead of a Core
// struct of its own. The docstring is built first and passed into the descriptor, which
// registration then hands to the parent module.
const char* const kDocByAssets = docs::by_assets(metadata::wcprice, {
    .title = "Weighted Close Price",
    .about = "Weighted Close Price",
    .options = "Empty vector (WCPRICE requires no options)",
    .optional_outputs = "Optional list of booleans for selecting outputs",
    .outputs = "Vector of WCPRICE results for each asset",
    .layout = docs::Layout::Named,
    .example =
        "inputs = [\n"
        "    [high1, low1, close1],\n"
        "    [high2, low2, close2],\n"
        "    [high3, low3, close3],\n"
        "    [high4, low4, close4],\n"
        "]\n"
        "options = []\n"
        "outputs, states = ov.indicators.wcprice.simd_by_assets(inputs, options, None)\n"
        "# outputs[0] and states[0] belong to asset 1, outputs[3] and states[3] to asset 4\n",
});

// Member, from the indicator's own header, is what ties the shared helper to this calculation; the
// metadata row and the label give it its Python identity. No minimum length or option check is set
// here, so changes to those belong in the helper.
const Descriptor kDescriptor =
    extremes_and_transforms::price_transform<metadata::wcprice, ::orvik::indicators::wcprice::Member>("WCPRICE", kDocByAssets);

int register_wcprice_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::wcprice
