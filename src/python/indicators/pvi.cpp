// Python submodule `pvi`.
#include "indicators/cumulative_volume.hpp"
#include "indicators/pvi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_ASSETS_FORM(pvi)

namespace orvik::python::indicators::pvi {

using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(pvi, 2, 0)
  ORVIK_PY_CORE_BY_ASSETS(pvi)
};

// simd_by_assets wants all three arguments, None accepted for the selection.
const Descriptor kDescriptor = [] {
  Descriptor d =
      cumulative_volume::descriptor<metadata::pvi, Core, ::orvik::indicators::pvi::kMinData>();
  d.by_assets_flags_required = true;
  return d;
}();

int register_pvi_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::pvi
