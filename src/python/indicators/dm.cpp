// Python submodule `dm`.
#include "indicators/directional.hpp"
#include "indicators/dm.hpp"
#include "indicators/simd_indicators/by_asset/dm.hpp"
#include "indicators/simd_indicators/by_option/dm.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::dm {

namespace core = ::orvik::indicators::dm;
using namespace binding;

ORVIK_PY_CORE(dm, 2, 1);

const std::string kDocByAssets = directional::doc_by_assets({
    "DM", "Directional Movement",
    "Directional Movement sums, smoothed by Wilder's method, how far each bar's high rose above\n"
    "the previous high and how far its low fell below the previous low.",
    "high, low", "plus_dm, minus_dm", "DmState", "dm", "[high, low]",
});

const Descriptor kDescriptor = window_difference::second_wording<Core, core::min_data>(
    {metadata::dm, "DM"}, kDocByAssets.c_str());

int register_dm_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::dm
