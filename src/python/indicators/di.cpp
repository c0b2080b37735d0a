// Python submodule `di`.
#include "indicators/di.hpp"
#include "indicators/directional.hpp"
#include "indicators/simd_indicators/by_asset/di.hpp"
#include "indicators/simd_indicators/by_option/di.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::di {

namespace core = ::orvik::indicators::di;
using namespace binding;

ORVIK_PY_CORE(di, 3, 1);

const std::string kDocByAssets = directional::doc_by_assets({
    "DI", "Directional Indicator",
    "The Directional Indicator (DI) calculates the positive and negative directional\n"
    "movement indicators, components of the ADX system.",
    "high, low, close", "plus_di, minus_di", "DiState", "di", "[high, low, close]",
});

const Descriptor kDescriptor = window_difference::second_wording<Core, core::min_data>(
    {metadata::di, "DI"}, kDocByAssets.c_str());

int register_di_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::di
