// Python submodule `nvi`.
#include "indicators/cumulative_volume.hpp"
#include "indicators/nvi.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

ORVIK_ASSETS_FORM(nvi)

namespace orvik::python::indicators::nvi {

using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(nvi, 2, 0)
  ORVIK_PY_CORE_BY_ASSETS(nvi)
};

// simd_by_assets wants all three arguments, None accepted for the selection.
const Descriptor kDescriptor = [] {
  Descriptor d =
      cumulative_volume::descriptor<metadata::nvi, Core, ::orvik::indicators::nvi::kMinData>();
  d.by_assets_flags_required = true;
  return d;
}();

int register_nvi_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::nvi
