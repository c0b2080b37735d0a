// Python submodule `vortex`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vortex.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(vortex)
ORVIK_ASSETS_FORM_AS(vortex, indicator_by_assets_one_series)

namespace orvik::python::indicators::vortex {

namespace core = ::orvik::indicators::vortex;
using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(vortex, 3, 1)
  // Each asset's one-series calculation (by_asset/vortex.cpp): the lanes
  // give the same bits for as much time on walks and more elsewhere.
  ORVIK_PY_CORE_BY_ASSETS_AS(vortex, indicator_by_assets_one_series)
  ORVIK_PY_CORE_BY_OPTIONS(vortex)
};

// The period's value is left to the core, whose error `indicator` reports as
// a ValueError carrying the display text.
const Descriptor kDescriptor = glue::oscillator<metadata::vortex, Core>({
    .label = "Vortex",
    // p + 1 exactly: a period counted at the largest count answers 2^64.
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 1,
    .doc_indicator = docs::calculate({
        .title = "Vortex Indicator",
        .about =
            "The Vortex Indicator consists of two oscillators that capture positive and\n"
            "negative trend movement. It uses true range and directional movement to\n"
            "identify trend direction and strength.",
        .inputs = "List of numpy arrays [high, low, close]",
        .options = "List containing [period]",
        .optional_outputs = "Optional list of booleans for additional outputs [tr]",
        .returns = "Tuple of (outputs, state) where outputs is [vi_up, vi_down] + optional [tr]",
    }),
    .doc_by_assets = docs::by_assets(metadata::vortex, {
        .title = "Vortex Indicator",
        .options = "Vector containing [period] for the Vortex calculation",
        .optional_outputs = "Optional list of booleans for additional outputs [tr]",
        .outputs = "Vector of Vortex results for each asset ([vi_up, vi_down] + optional [tr])",
        .layout = docs::Layout::None,
        .note = docs::Note::LanesOnly,
    }),
    .get_info_text = "Vortex State - internal state for Vortex Indicator",
    .doc_batch =
        "Continue calculation with new data\n"
        "\n"
        "Args:\n"
        "    inputs: Array of input arrays [high, low, close]\n"
        "    optional_outputs: Optional list of booleans for additional outputs [tr]\n"
        "\n"
        "Returns:\n"
        "    List of output arrays (for Vortex: [vi_up, vi_down] + optional [tr])",
});

int register_vortex_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::vortex
