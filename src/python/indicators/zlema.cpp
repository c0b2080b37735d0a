// Python submodule `zlema`.
#include "indicators/other_averages.hpp"
#include "indicators/simd_indicators/by_asset/zlema.hpp"
#include "indicators/simd_indicators/by_option/zlema.hpp"
#include "indicators/zlema.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::zlema {

namespace core = ::orvik::indicators::zlema;
using namespace binding;

ORVIK_PY_CORE(zlema, 1, 1);

// The description record writes the name without the hyphen, the docstring with it.
const char* const kDocByAssets =
    ORVIK_OTHER_AVERAGES_DOC_HEAD("Zero-Lag Exponential Moving Average", "Zero-Lag Exponential Moving Average\n",
                                  "[real]", "ZLEMA", "ZlemaState")
    "    [real] asset1,  # Asset 1\n"
    "    [real] asset2,  # Asset 2\n"
    ORVIK_OTHER_AVERAGES_DOC_EXAMPLE
    "inputs = [[real1], [real2], [real3], [real4]]\n"
    "options = [14.0]\n"
    "\n"
    "# Calculate ZLEMA for all assets using SIMD\n"
    "outputs, states = ov.indicators.zlema.simd_by_assets(inputs, options, None)\n"
    "\n"
    ORVIK_OTHER_AVERAGES_DOC_TAIL("ZLEMA");

const Descriptor kDescriptor = window_difference::second_wording<Core, core::min_data>(
    {metadata::zlema, "ZLEMA"}, kDocByAssets);

int register_zlema_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::zlema
