// Python submodule `di`.
#include "indicators/di.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(di)

namespace orvik::python::indicators::di {

namespace core = ::orvik::indicators::di;
using namespace binding;

ORVIK_PY_CORE(di, 3, 1);

const char* const kDocByAssets = window_difference::directional_by_assets(
    metadata::di, "DI", "Directional Indicator",
    "The Directional Indicator (DI) calculates the positive and negative directional\n"
    "movement indicators, components of the ADX system.",
    "plus_di, minus_di");

const Descriptor kDescriptor = window_difference::second_wording<metadata::di, Core, core::min_data>("DI", kDocByAssets);

int register_di_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::di
