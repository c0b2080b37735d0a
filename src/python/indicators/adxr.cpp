// Python submodule `adxr`.
#include "indicators/adxr.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

// Both batch forms, as for adx, since there is a period to vary.
ORVIK_BATCH_FORMS(adxr)

namespace orvik::python::indicators::adxr {

namespace core = ::orvik::indicators::adxr;
using namespace binding;

// The same shape as adx: three inputs and one option.
ORVIK_PY_CORE(adxr, 3, 1);

// Must stay above kDescriptor, which reads this pointer: within one source file, namespace-scope
// objects are initialized in the order they are defined. With period 14, the text describes
// averaging with the ADX of 13 bars before.
const char* const kDocByAssets = window_difference::directional_by_assets(
    metadata::adxr, "ADXR", "Average Directional Index Rating",
    "The Average Directional Index Rating (ADXR) is a smoothed version of ADX that provides\n"
    "a steadier reading of trend strength by averaging the current ADX with the ADX of\n"
    "period - 1 bars before.",
    "adxr");

const Descriptor kDescriptor = window_difference::second_wording<metadata::adxr, Core, core::min_data>("ADXR", kDocByAssets);

int register_adxr_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::adxr
