// Python submodule `marketfi`.
#include "binding/docs.hpp"
#include "indicators/cumulative_volume.hpp"
#include "indicators/marketfi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_ASSETS_FORM(marketfi)
namespace orvik::indicators::simd_indicators::by_asset::marketfi {
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::marketfi, indicator_by_assets_one_series)
}

namespace orvik::python::indicators::marketfi {

using namespace binding;

// Over assets each asset's one-series call, four bars to an instruction:
// the engine's lanes, two assets to an instruction, cost more.
struct Core {
  ORVIK_PY_CORE_BODY(marketfi, 3, 0)
  ORVIK_PY_CORE_BY_ASSETS_AS(marketfi, indicator_by_assets_one_series)
};

const char* const kDocByAssets = docs::by_assets(metadata::marketfi, {
    .title = "MarketFI",
    .inputs = "Vector of asset inputs for MarketFI calculation",
    .options = "Vector of options for MarketFI calculation",
    .optional_outputs = "Optional list of booleans for additional outputs",
    .outputs = "Vector of MarketFI results for each asset",
    .layout = docs::Layout::None,
});

const Descriptor kDescriptor = cumulative_volume::descriptor<metadata::marketfi, Core, ::orvik::indicators::marketfi::kMinData>(kDocByAssets);

int register_marketfi_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::marketfi
