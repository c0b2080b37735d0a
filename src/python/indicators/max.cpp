// Python submodule `max`.
#include "binding/docs.hpp"
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/max.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(max)
ORVIK_ASSETS_FORM_AS(max, indicator_by_assets_one_series)
ORVIK_OPTIONS_FORM_AS(max, indicator_by_options_rows_or_one_series)

namespace orvik::python::indicators::max {

using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(max, 1, 1)
  // Each asset's one-series calculation: the engine's lanes
  // (indicator_by_assets) give the same bits for more time.
  ORVIK_PY_CORE_BY_ASSETS_AS(max, indicator_by_assets_one_series)
  // Each set's one-series calculation where no two sets share a period,
  // else the lanes over shared rows: the engine's lanes in lock step
  // (indicator_by_options) give the same bits for more time.
  ORVIK_PY_CORE_BY_OPTIONS_AS(max, indicator_by_options_rows_or_one_series)
};

const char* const kDocByAssets = docs::by_assets(metadata::max, {
    .title = "MAX",
    .inputs = "Vector of asset inputs for MAX calculation",
    .options = "Vector of options for MAX calculation",
    .optional_outputs = "Optional list of booleans for additional outputs",
    .outputs = "Vector of MAX results for each asset",
    .layout = docs::Layout::None,
});

const Descriptor kDescriptor =
    extremes_and_transforms::period_indicator<metadata::max, Core>("MAX", kDocByAssets);

int register_max_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::max
