// Python submodule `vwap`.
#include "indicators/cumulative_volume.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vwap.hpp"
#include "metadata.hpp"

// Binds the vwap core to Python for one series and for many assets, without a form over option
// sets, since it takes no options; its minimum length is the core's constant kMinData.
ORVIK_ASSETS_FORM(vwap)

namespace orvik::python::indicators::vwap {

using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(vwap, 4, 0)
  ORVIK_PY_CORE_BY_ASSETS(vwap)
};

const Descriptor kDescriptor =
    cumulative_volume::descriptor<metadata::vwap, Core, ::orvik::indicators::vwap::kMinData>();

int register_vwap_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::vwap
