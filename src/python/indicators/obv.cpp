// Python submodule `obv`.
#include "indicators/cumulative_volume.hpp"
#include "indicators/obv.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Publishes a cumulative volume indicator that has a by-assets form but no by-options form, since
// it takes no options.
ORVIK_ASSETS_FORM(obv)

namespace orvik::python::indicators::obv {

using namespace binding;

struct Core {
  // Two input series, zero options; the minimum data is therefore a constant.
  ORVIK_PY_CORE_BODY(obv, 2, 0)
  ORVIK_PY_CORE_BY_ASSETS(obv)
};

const Descriptor kDescriptor =
    cumulative_volume::descriptor<metadata::obv, Core, ::orvik::indicators::obv::kMinData>();

int register_obv_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::obv
