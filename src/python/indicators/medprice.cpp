// Python submodule `medprice`.
#include "binding/docs.hpp"
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/medprice.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::medprice {

using namespace binding;

// Builds the descriptor of a price transform submodule and registers it. The by-assets docstring
// is made first, the descriptor takes it along with the metadata row and the core's Member type,
// and registration hands the result to register_module.
const char* const kDocByAssets = docs::by_assets(metadata::medprice, {
    .title = "MEDPRICE",
    .inputs = "Vector of asset inputs for MEDPRICE calculation",
    .options = "Vector of options for MEDPRICE calculation",
    .optional_outputs = "Optional list of booleans for additional outputs",
    .outputs = "Vector of MEDPRICE results for each asset",
    .layout = docs::Layout::None,
});

// Member is qualified from the global namespace because a plain indicators::medprice here would
// find this Python namespace.
const Descriptor kDescriptor =
    extremes_and_transforms::price_transform<metadata::medprice, ::orvik::indicators::medprice::Member>("MEDPRICE", kDocByAssets);

int register_medprice_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::medprice
