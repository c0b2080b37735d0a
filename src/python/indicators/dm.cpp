// Python submodule `dm`.
#include "indicators/dm.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(dm)

namespace orvik::python::indicators::dm {

namespace core = ::orvik::indicators::dm;
using namespace binding;

ORVIK_PY_CORE(dm, 2, 1);

const char* const kDocByAssets = window_difference::directional_by_assets(
    metadata::dm, "DM", "Directional Movement",
    "Directional Movement sums, smoothed by Wilder's method, how far each bar's high rose above\n"
    "the previous high and how far its low fell below the previous low.",
    "plus_dm, minus_dm");

const Descriptor kDescriptor = window_difference::second_wording<metadata::dm, Core, core::min_data>("DM", kDocByAssets);

int register_dm_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::dm
